// Objects at the process's exit and across fork, each in a child process:
// writers of static storage that their destructors finish write every byte;
// a child that inherits a writer and lets its copy go leaves the parent's
// file, its share marks and its bytes alone; and children forked while other
// threads open and close writers never find a lock of the library held.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include "lib/stream/WrittenPieces.h"
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

// Runs Body in a forked child that then leaves through exit(Status), so that
// the objects of static storage are destroyed as in a program that returns
// from main. Returns the child's wait status. A child that has not ended
// within 60 s is taken for hung and killed (SIGALRM).
template <class TBody>
int InChildThatExits(TBody&& Body) {
  std::fflush(nullptr);
  const pid_t Pid = fork();
  if (Pid == 0) {
    alarm(60);
    std::exit(Body());
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return Status;
}

// Stem followed by N, a file's leaf name.
std::string Leaf(const char* Stem, int N) {
  std::string Name = Stem;
  Name += std::to_string(N);
  return Name;
}

class ForkAndExitTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

// Five writers of static storage, two of them in each mode and one made
// before anything else of the library, left to their destructors at exit.
TEST_P(ForkAndExitTest, StaticWritersLeftToTheirDestructorsWriteEveryByte) {
  const std::string Text = Content('s');
  const int Status = InChildThatExits([&] {
    for (int I = 0; I < 5; ++I) {
      const mode Mode = I % 2 == 0 ? mode::async : mode::sync;
      static writer* Made[5];
      switch (I) {
        case 0: { static writer W(Dir.File("s0"), Mode); Made[0] = &W; break; }
        case 1: { static writer W(Dir.File("s1"), Mode); Made[1] = &W; break; }
        case 2: { static writer W(Dir.File("s2"), Mode); Made[2] = &W; break; }
        case 3: { static writer W(Dir.File("s3"), Mode); Made[3] = &W; break; }
        default: { static writer W(Dir.File("s4"), Mode); Made[4] = &W; break; }
      }
      WriteInPieces(*Made[I], Text);
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  for (int I = 0; I < 5; ++I) {
    SCOPED_TRACE(I);
    const std::string Got = ReadWholeFile(Dir.File(Leaf("s", I)));
    EXPECT_EQ(Got.size(), Text.size());
    EXPECT_TRUE(Got == Text);
  }
}

// A child that lets its copy of the parent's writer go (in flight and held
// bytes both) writes nothing and releases nothing: the parent's file holds
// each byte once, and a second writer of the file is still refused while the
// parent's is open. The child's own writer works as any.
TEST_P(ForkAndExitTest, AChildLettingItsInheritedWriterGoLeavesTheParentsFileAlone) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File("p"), Own = Dir.File("own");
    const std::string Before = Content('b'), After = Content('c');
    writer W(Name, Mode);
    WriteInPieces(W, Before);  // several blocks written, one in flight, the rest held
    std::fflush(nullptr);
    const pid_t Pid = fork();
    if (Pid == 0) {
      alarm(60);
      int Code = 0;
      try {
        { writer Inherited = std::move(W); }
        // The copy must not pass for written, and its request in flight
        // ends as refused at once, not as a request the child cannot find
        // (which its end would watch for seconds).
        if (take_unclosed_error() != make_error_code(codes::invalid_handle)) Code = 10;
        writer Mine(Own, Mode);
        WriteInPieces(Mine, After);
        Mine.close();
      } catch (...) {
        Code = 11;
      }
      EndChild(Code);
    }
    int Status = 0;
    waitpid(Pid, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: the inherited writer did not end as refused (invalid handle); 11: the child's own writer failed";
    std::error_code Ec;
    writer Second(Name, Ec);
    EXPECT_TRUE(Ec) << "the parent's share marks were released";
    WriteInPieces(W, After);
    W.close();
    const std::string Got = ReadWholeFile(Name);
    EXPECT_EQ(Got.size(), Before.size() + After.size());
    EXPECT_TRUE(Got == Before + After);
    EXPECT_TRUE(ReadWholeFile(Own) == After);
  }
}

// Forks under churn: threads that open, fill and close writers without a
// pause while the main thread forks children, each of which opens a writer
// of its own and closes it. A child that finds a lock of the library held by
// a thread it does not have hangs, and is killed after 10 s.
TEST_P(ForkAndExitTest, ChildrenForkedWhileOtherThreadsOpenAndCloseWritersNeverHang) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocator of this compiler's AddressSanitizer keeps a lock of its own across fork: "
                  "a child forked while another thread allocates a large block can hang inside malloc";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the allocator of this compiler's AddressSanitizer keeps a lock of its own across fork: "
                  "a child forked while another thread allocates a large block can hang inside malloc";
#endif
#endif
  constexpr int kChurners = 4;
  constexpr int kChildren = 200;
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Churners;
  for (int T = 0; T < kChurners; ++T) {
    Churners.emplace_back([&, T] {
      const std::string Name = Dir.File(Leaf("churn", T));
      const std::string Piece(100000, static_cast<char>('a' + T));
      while (!Stop.load(std::memory_order_relaxed)) {
        std::error_code Ec;
        writer W(Name, Ec, T % 2 == 0 ? mode::async : mode::sync);
        W.write(Piece);
        W.close(Ec);
        reader R(Name, Ec);
      }
    });
  }
  int Hung = 0, Failed = 0;
  for (int C = 0; C < kChildren; ++C) {
    const pid_t Pid = fork();
    if (Pid == 0) {
      alarm(10);
      int Code = 0;
      std::error_code Ec;
      writer W(Dir.File(Leaf("child", C % 8)), Ec);
      if (Ec) Code = 10;
      W.write("from a child\n");
      W.close(Ec);
      if (Ec) Code = 11;
      EndChild(Code);
    }
    int Status = 0;
    waitpid(Pid, &Status, 0);
    if (WIFSIGNALED(Status)) ++Hung;
    else if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) ++Failed;
  }
  Stop = true;
  for (std::thread& T : Churners) T.join();
  EXPECT_EQ(Hung, 0);
  EXPECT_EQ(Failed, 0);
}

BRIMSELS_ON_EVERY_BACKEND(ForkAndExitTest);

}  // namespace
