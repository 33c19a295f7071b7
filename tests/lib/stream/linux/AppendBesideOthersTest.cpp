// A writer in append mode beside other programs that append to the same file
// (through O_APPEND, as loggers and the shell's >> do; our share mode does not
// keep them out): every write of ours goes to the end as it is then, so no
// record of either side is lost or overwritten, and the close cuts nothing.
// A block of ours and each write of theirs land whole, one after the other.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/TempDir.h"
#include "support/linux/ChildReport.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

// Takes every "<Tag> <n>\n" record of the other side out of File, which must
// then be exactly Ours; those records must be 0, 1, ... in order. Returns how
// many there were, or -1 (with the test failed) when anything is amiss.
int64_t TakeOutTheirs(std::string File, const std::string& Tag, const std::string& Ours) {
  const std::string Mark = Tag + " ";
  int64_t Next = 0;
  for (size_t At = File.find(Mark); At != std::string::npos; At = File.find(Mark, At)) {
    const size_t End = File.find('\n', At);
    if (End == std::string::npos) {
      ADD_FAILURE() << "a record of theirs is cut at " << At;
      return -1;
    }
    const std::string Number = File.substr(At + Mark.size(), End - At - Mark.size());
    if (Number != std::to_string(Next)) {
      ADD_FAILURE() << "record " << Next << " of theirs is missing; found \"" << Number << "\" at " << At;
      return -1;
    }
    ++Next;
    File.erase(At, End + 1 - At);
  }
  if (File != Ours) {
    size_t Diff = 0;
    while (Diff < File.size() && Diff < Ours.size() && File[Diff] == Ours[Diff]) ++Diff;
    ADD_FAILURE() << "our bytes differ from byte " << Diff << " on (" << File.size() << " bytes, not "
                  << Ours.size() << ")";
    return -1;
  }
  return Next;
}

std::string Record(const char* Tag, int64_t N) { return std::string(Tag) + " " + std::to_string(N) + "\n"; }

// Another descriptor of this process appends between our writes, at fixed
// points, while our writer runs through many blocks and past the size from
// which a writer reserves space ahead (which an appending one must not, as
// its close would cut the file back to the size it saw).
TEST(StreamAppendBesideOthers, AnotherAppenderBetweenOurWrites) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File(Mode == mode::async ? "async.log" : "sync.log");
    WriteWholeFile(Name, "head\n");
    std::string Ours = "head\n";
    int64_t Theirs = 0;
    const auto Other = [&] {
      const int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      const std::string R = Record("other", Theirs++);
      EXPECT_EQ(::write(Fd, R.data(), R.size()), static_cast<ssize_t>(R.size()));
      ::close(Fd);
    };
    sys::ResetCallCounts();
    {
      writer W(Name, Mode, open_mode::append);
      Other();  // between our open and our first write
      for (int I = 0; I < 400000; ++I) {
        const std::string R = Record("ours", I);
        W.write(R);
        Ours += R;
        if (I % 997 == 0) Other();
      }
      Other();  // after our last write, before our close
      W.close();
    }
    EXPECT_EQ(sys::CallCount(sys::Op::Fallocate), 0u) << "an appending writer reserved space ahead";
    EXPECT_EQ(sys::CallCount(sys::Op::Ftruncate), 0u) << "an appending writer cut its file";
    EXPECT_EQ(TakeOutTheirs(ReadWholeFile(Name), "other", Ours), Theirs);
  }
}

// Another process appends all the while we write; the shell's >> opens the
// file anew for each line. Both run until the other side is done, so that
// they overlap whatever the machine's speed.
TEST(StreamAppendBesideOthers, AProcessAndTheShellAppendingAllTheWhile) {
  TTempDir Dir;
  const struct {
    const char* Tag;
    bool Shell;
  } Cases[] = {{"process", false}, {"shell", true}};
  for (const auto& C : Cases) {
    for (const mode Mode : {mode::async, mode::sync}) {
      SCOPED_TRACE(std::string(C.Tag) + (Mode == mode::async ? " async" : " sync"));
      const std::string Name = Dir.File(std::string(C.Tag) + (Mode == mode::async ? "-async.log" : "-sync.log"));
      constexpr int kTheirs = 2000;
      writer W(Name, Mode, open_mode::append);
      const pid_t Child = fork();
      ASSERT_GE(Child, 0);
      if (Child == 0) {
        if (C.Shell) {
          const std::string Loop = "i=0; while [ $i -lt " + std::to_string(kTheirs) +
                                   " ]; do echo \"shell $i\" >> '" + Name + "'; i=$((i+1)); done";
          execl("/bin/sh", "sh", "-c", Loop.c_str(), static_cast<char*>(nullptr));
          EndChild(127);
        }
        const int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int I = 0; I < kTheirs; ++I) {
          const std::string R = Record("process", I);
          if (::write(Fd, R.data(), R.size()) != static_cast<ssize_t>(R.size())) EndChild(1);
        }
        EndChild(0);
      }
      std::string Ours;
      int Status = 0;
      bool Done = false;
      for (int I = 0; !Done || I < 100000; ++I) {
        const std::string R = Record("ours", I);
        W.write(R);
        Ours += R;
        if (!Done && I % 64 == 0) Done = waitpid(Child, &Status, WNOHANG) == Child;
      }
      W.close();
      ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
      EXPECT_EQ(TakeOutTheirs(ReadWholeFile(Name), C.Tag, Ours), kTheirs);
    }
  }
}

// A second appender of ours in another process is refused as one in the
// same process is: the share mode holds across processes.
TEST(StreamAppendBesideOthers, AnAppenderOfOursInAnotherProcessIsRefused) {
  TTempDir Dir;
  const std::string Name = Dir.File("shared.log");
  writer First(Name, mode::sync, open_mode::append);
  First.write_line("first");
  const TChildReport Child = ReportFromChild([&] {
    std::error_code Ec;
    writer Second(Name, Ec, mode::sync, open_mode::append);
    return std::string(Ec == std::errc::device_or_resource_busy ? "refused" : "let in: " + Ec.message());
  });
  EXPECT_TRUE(Child.Exited && Child.Status == 0) << Child.Status << " " << Child.Signal;
  EXPECT_EQ(Child.Report, "refused");
  First.close();
  EXPECT_EQ(ReadWholeFile(Name), "first\n");
}

}  // namespace
