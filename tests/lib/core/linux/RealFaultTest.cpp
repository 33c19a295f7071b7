// The file writer against real failures of the system, not injected ones: a
// small tmpfs that runs full, a file size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored so the write fails with EFBIG instead of killing the process), and
// a device that is always full. The failure is the last-OS-error exception
// with its cause, and the file holds an unbroken prefix of what was written.
// A mount, a process limit set in a forked child and a device node are
// Linux's own means; on Windows the same failure paths are reached through
// the fault seam (WriterFaultTest).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/linux/SmallTmpfs.h"
#include "support/linux/ChildReport.h"
#include "support/TempDir.h"

#include "../FaultCheck.h"
#include "../FileTestData.h"
#include "../WriterFill.h"

using namespace Brimsels;

namespace {

// Room for four blocks and a part of a fifth, so that one write is cut short
// by the end of the space.
constexpr int64_t kCapacity = 4 * int64_t{BlockSize} + 40960;
constexpr int64_t kTotal = 3 * kCapacity;

const char* ModeName(bool Async) { return Async ? "async" : "sync"; }

// Opens, fills and closes a writer on Name; the first failure and Done's.
struct TWriterRun {
  TRaised First;
  TRaised AtDone;
  int32_t LiveBlocks = 0;
  bool Intact = true;
};

TWriterRun RunWriter(const std::string& Name, bool Async, TFill How, const std::string& Data) {
  TWriterRun Run;
  TQuarantineAllocator Memory;
  TCachedFileWriter W;
  Run.First = Catch([&] { W.Open(Name, Async); });
  if (Run.First.Any()) return Run;
  Run.First = Fill(W, Data, How, 11);
  Run.AtDone = Catch([&] { W.Done(); });
  Run.LiveBlocks = Memory.Live();
  Run.Intact = Memory.Intact();
  return Run;
}

void ExpectFailedWith(const TWriterRun& Run, DWORD Code) {
  const TRaised& Reported = Run.First.Any() ? Run.First : Run.AtDone;
  EXPECT_EQ(Reported.Class, "EOSError") << Reported;
  EXPECT_EQ(Reported.Code, Code) << Reported;
  EXPECT_EQ(Reported.Message, OSErrorText(Code));
  if (Run.First.Any() && Run.AtDone.Any()) {
    EXPECT_EQ(Run.AtDone.Class, "EOSError") << Run.AtDone;
  }
  EXPECT_EQ(Run.LiveBlocks, 0) << "Done left a block allocated";
  EXPECT_TRUE(Run.Intact) << "a block was used after it was released";
}

// Everything that fits is on disk, in order, and nothing else.
void ExpectPrefixUpTo(const std::string& Name, const std::string& Data, int64_t Limit) {
  const std::string OnDisk = ReadWholeFile(Name);
  EXPECT_TRUE(IsPrefix(OnDisk, Data)) << "the file is no prefix of what was written";
  EXPECT_LE(static_cast<int64_t>(OnDisk.size()), Limit);
  EXPECT_GT(static_cast<int64_t>(OnDisk.size()), Limit - BlockSize) << "a block that fitted is missing";
}

class RealFault : public TIoBackendTest {
 protected:
  std::string Data = Bytes(kTotal);
};

// A fresh file system for each run: the space of a removed file comes back
// only once the kernel has dropped its last reference, which a finished
// io_uring request may do a moment late.
TEST_P(RealFault, FullTmpfsUnderEachWriter) {
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::SmallWrite, TFill::LongWrite}) {
      SCOPED_TRACE(std::string(ModeName(Async)) + ", " + FillName(How));
      TSmallTmpfs Disk(kCapacity);
      BRIMSELS_SKIP_UNLESS_MOUNTED(Disk);
      const std::string Name = Disk.File("out.txt");
      const TWriterRun Run = RunWriter(Name, Async, How, Data);
      ExpectFailedWith(Run, ERROR_DISK_FULL);
      ExpectPrefixUpTo(Name, Data, kCapacity);
    }
  }
}

// The limit is set in a child process, which reports through a pipe what its
// writer raised; the parent checks the file.
TEST_P(RealFault, FileSizeLimitInAChildProcess) {
  TTempDir Dir;
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::LongWrite}) {
      SCOPED_TRACE(std::string(ModeName(Async)) + ", " + FillName(How));
      const std::string Name = Dir.File("out.txt");
      const TChildReport Child = ReportFromChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{static_cast<rlim_t>(kCapacity), static_cast<rlim_t>(kCapacity)};
        setrlimit(RLIMIT_FSIZE, &Limit);
        const TWriterRun Run = RunWriter(Name, Async, How, Data);
        const TRaised& R = Run.First.Any() ? Run.First : Run.AtDone;
        return R.Class + "\n" + std::to_string(R.Code) + "\n" + std::to_string(Run.LiveBlocks) + "\n" +
               (Run.Intact ? "1" : "0") + "\n" + R.Message;
      });
      ASSERT_TRUE(Child.Exited) << "the child was killed by signal " << Child.Signal;
      EXPECT_EQ(Child.Status, 0);
      const std::string& Report = Child.Report;
      const std::string Code = std::to_string(ERROR_FILE_TOO_LARGE);
      EXPECT_EQ(Report, "EOSError\n" + Code + "\n0\n1\n" + OSErrorText(ERROR_FILE_TOO_LARGE));
      ExpectPrefixUpTo(Name, Data, kCapacity);
    }
  }
}

// A device that takes no byte: its own node (major 1, minor 7), so that no
// other test's lock on /dev/full stands in the way.
TEST_P(RealFault, DeviceThatIsAlwaysFull) {
  TTempDir Dir;
  std::string Full = Dir.File("full");
  if (mknod(Full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) Full = "/dev/full";
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::SmallWrite, TFill::LongWrite}) {
      SCOPED_TRACE(std::string(ModeName(Async)) + ", " + FillName(How));
      const TWriterRun Run = RunWriter(Full, Async, How, Data.substr(0, 3 * BlockSize + 5));
      ExpectFailedWith(Run, ERROR_DISK_FULL);
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(RealFault);

}  // namespace
