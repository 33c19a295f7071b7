// The calls beyond the file calls that the seam also carries: the event's
// descriptor, the current directory of a relative name, io_uring's setup,
// submission and completion waits, and the I/O threads' making and sleeps. Each one fails through an armed fault as
// the kernel would fail it, which also proves that the call goes through the
// seam at all.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "../OverlappedRig.h"
#include <Brimsels/platform/linux/IoThread.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/IoBackend.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

class SeamReach : public ::testing::Test {
 protected:
  void TearDown() override {
    sys::ClearFaults();
    ForceSyncIo(false);
  }
};

TEST_F(SeamReach, EventAndCurrentDirectoryFailAsTheKernelWould) {
  {
    sys::ScopedFault Fault({sys::Op::Eventfd, 1, EMFILE});
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ErrnoToWin32(EMFILE));
  }
  {
    sys::ScopedFault Fault({sys::Op::Getcwd, 1, EACCES});
    char Full[512];
    EXPECT_EQ(GetFullPathNameA("relative.txt", sizeof Full, Full, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ErrnoToWin32(EACCES));
  }
  // An absolute name needs no current directory.
  sys::ResetCallCounts();
  char Full[512];
  EXPECT_GT(GetFullPathNameA("/tmp/x", sizeof Full, Full, nullptr), 0u);
  EXPECT_EQ(sys::CallCount(sys::Op::Getcwd), 0u);
}

// Runs Body on a thread of its own, whose ring is made on its first request.
template <class TBody>
void OnNewThread(TBody&& Body) {
  std::thread T(Body);
  T.join();
}

TEST_F(SeamReach, RingThatCannotBeMadeLeavesTheThreadOnTheFallback) {
  ForceIoBackend(TIoBackend::Uring);
  if (CurrentIoBackend() != TIoBackend::Uring) GTEST_SKIP() << "this thread has no io_uring ring";
  // In a child, whose pool of rings starts empty: the setup refused, the
  // thread uses the fallback.
  const pid_t Pid = fork();
  if (Pid == 0) {
    sys::ArmFault({sys::Op::UringSetup, 1, EPERM, 0, 1});
    sys::ResetCallCounts();
    TIoBackend Seen = TIoBackend::Uring;
    OnNewThread([&] { Seen = CurrentIoBackend(); });
    EndChild(Seen != TIoBackend::Sync ? 10 : sys::CallCount(sys::Op::UringSetup) != 1 ? 11 : 0);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: not on the fallback; 11: not one setup";
}

TEST_F(SeamReach, RefusedSubmissionFailsTheRequestWithItsCause) {
  ForceIoBackend(TIoBackend::Uring);
  if (CurrentIoBackend() != TIoBackend::Uring) GTEST_SKIP() << "this thread has no io_uring ring";
  TTempDir Dir;
  const std::string Name = Dir.File("w");
  const std::string Data = Bytes(8192, 4);
  OnNewThread([&] {
    ASSERT_EQ(CurrentIoBackend(), TIoBackend::Uring);
    const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(W));
    TRecords Records;
    OVERLAPPED Ov = Records.At(0);
    {
      sys::ScopedFault Fault({sys::Op::UringSubmit, 1, EIO});
      StartWrite(W, Data, Ov);
      ExpectOutcome(Wait(W, Ov), FALSE, 0, ErrnoToWin32(EIO));
    }
    // A wait interrupted by a signal is taken again, and the request completes.
    Ov = Records.At(0);
    StartWrite(W, Data, Ov);
    {
      sys::ScopedFault Fault({sys::Op::UringWait, 1, EINTR});
      ExpectOutcome(Wait(W, Ov), TRUE, 8192, 0);
    }
    CloseHandle(W);
  });
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// An I/O thread that cannot be made leaves the request to its caller, who
// makes it at the start with the same outcome; the next request that can have
// a thread is carried by one again. Run in a child: a forked process has none
// of its parent's I/O threads, so its pool starts empty.
TEST_F(SeamReach, IoThreadThatCannotBeMadeLeavesTheRequestToItsCaller) {
  ForceIoBackend(TIoBackend::Thread);
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "no I/O threads here";
  TTempDir Dir;
  const std::string Name = Dir.File("w");
  const std::string Data = Bytes(8192, 6);
  {  // the parent's pool has a thread before the fork
    const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(W));
    OVERLAPPED Ov{};
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 8192, 0);
    CloseHandle(W);
  }
  ASSERT_GE(iothread::ThreadsMade(), 1);
  const pid_t Pid = fork();
  if (Pid == 0) {
    const auto Step = [](int Code, bool Ok) {
      if (!Ok) EndChild(Code);
    };
    Step(10, iothread::ThreadsMade() == 0);
    const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
    Step(11, HandleIsFile(W));
    const std::string A = Data.substr(0, 4096), B = Data.substr(4096);
    OVERLAPPED Oa{}, Ob{};
    Ob.Offset = 4096;
    DWORD Count = 0;
    sys::ArmFault({sys::Op::ThreadCreate, 1, EAGAIN});
    Step(12, !WriteFile(W, A.data(), 4096, &Count, &Oa) && GetLastError() == ERROR_IO_PENDING);
    Step(13, HasOverlappedIoCompleted(&Oa));  // no thread could carry it: made at the start
    Step(14, GetOverlappedResult(W, &Oa, &Count, TRUE) && Count == 4096);
    Step(15, iothread::ThreadsMade() == 0);
    Step(16, !WriteFile(W, B.data(), 4096, &Count, &Ob) && GetLastError() == ERROR_IO_PENDING);
    Step(17, !HasOverlappedIoCompleted(&Ob));  // on a thread again
    Step(18, GetOverlappedResult(W, &Ob, &Count, TRUE) && Count == 4096);
    Step(19, iothread::ThreadsMade() == 1);
    CloseHandle(W);
    EndChild(0);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the child's step that failed";
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// A sleep of the caller's wait that a signal cuts short (or that fails) is
// taken again, and the request still completes with its own outcome.
TEST_F(SeamReach, InterruptedSleepOfAWaitIsTakenAgain) {
  ForceIoBackend(TIoBackend::Thread);
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "no I/O threads here";
  TTempDir Dir;
  const std::string Name = Dir.File("w");
  const std::string Data = Bytes(1 << 20, 7);
  const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(W));
  TRecords Records;
  OVERLAPPED Ov = Records.At(0);
  sys::ResetCallCounts();
  {
    sys::ScopedFault Fault({sys::Op::FutexWait, 1, EINTR, 0, 1000000});
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 1 << 20, 0);
  }
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// A sandbox may let the ring be made and then refuse io_uring_enter. The
// refused request is made synchronously instead of failing, and the thread's
// later requests never try the ring again.
TEST_F(SeamReach, RingThatMayNotBeEnteredSendsTheThreadToTheFallback) {
  ForceIoBackend(TIoBackend::Uring);
  if (CurrentIoBackend() != TIoBackend::Uring) GTEST_SKIP() << "this thread has no io_uring ring";
  TTempDir Dir;
  const std::string First = Bytes(8192, 5), Second = Bytes(4096, 6);
  for (const int Err : {EPERM, EACCES, ENOSYS}) {
    SCOPED_TRACE(Err);
    const std::string Name = Dir.File("refused" + std::to_string(Err));
    TIoBackend After = TIoBackend::Uring;
    OnNewThread([&] {
      ASSERT_EQ(CurrentIoBackend(), TIoBackend::Uring);
      const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_FLAG_OVERLAPPED, 0);
      ASSERT_TRUE(HandleIsFile(W));
      TRecords Records;
      sys::ScopedFault Fault({sys::Op::UringSubmit, 1, Err, 0, 100});
      sys::ResetCallCounts();
      OVERLAPPED Ov = Records.At(0);
      StartWrite(W, First, Ov);
      ExpectOutcome(Wait(W, Ov), TRUE, 8192, 0);
      After = CurrentIoBackend();
      OVERLAPPED Next = Records.At(8192);
      StartWrite(W, Second, Next);
      EXPECT_TRUE(HasOverlappedIoCompleted(&Next)) << "the fallback makes the transfer at its start";
      ExpectOutcome(Wait(W, Next), TRUE, 4096, 0);
      EXPECT_EQ(sys::CallCount(sys::Op::UringSubmit), 1u);
      CloseHandle(W);
    });
    EXPECT_EQ(After, TIoBackend::Sync);
    EXPECT_TRUE(ReadWholeFile(Name) == First + Second);
  }
}

}  // namespace
