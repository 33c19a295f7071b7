// The Linux back end's own carriage of overlapped requests: io_uring against
// the synchronous fallback, short writes continued to their real cause, EINTR,
// a real full device and a real file-size limit, and what its rings promise
// at CloseHandle and at thread exit.
#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../OverlappedRig.h"
#include <Brimsels/platform/linux/IoThread.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

OVERLAPPED At(uint64_t Position) {
  OVERLAPPED Ov{};
  Ov.Offset = static_cast<DWORD>(Position);
  Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);
  return Ov;
}

class OverlappedOnLinux : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

// On an I/O thread or io_uring a started request stays in flight until its
// wait takes it in; the fallback has already made the transfer when the start
// returns. A back end that quietly ran every request synchronously would give
// no overlap at all.
TEST_P(OverlappedOnLinux, RequestIsInFlightUntilTheWaitUnlessOnTheFallback) {
  const HANDLE H = OpenOverlappedWriter(Dir.File("inflight"));
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  const std::string Data = Bytes(BlockSize);
  OVERLAPPED Ov = At(0);
  StartWrite(H, Data, Ov);
  EXPECT_EQ(HasOverlappedIoCompleted(&Ov), GetParam() == TIoBackend::Sync);
  ExpectOutcome(Wait(H, Ov), TRUE, BlockSize, ERROR_SUCCESS);
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ov));
  EXPECT_TRUE(CloseHandle(H));
  EXPECT_EQ(ReadWholeFile(Dir.File("inflight")), Data);
}

// A record still in flight cannot carry a second request: the start is
// refused with ERROR_INVALID_PARAMETER, leaves the record alone, and the wait
// gives the first request's outcome. Taken for pending, the second start would
// hand its caller the first count for a transfer that never happened. Windows
// leaves this to the caller (the system would simply overwrite the record), so
// the refusal is the Linux back end's own. On the fallback nothing stays in
// flight: the second start is a new request on a completed record, and runs.
TEST_P(OverlappedOnLinux, SecondStartOfARecordInFlightIsRefusedAndTheFirstOutcomeKept) {
  const bool InFlight = GetParam() != TIoBackend::Sync;
  const std::string Name = Dir.File("twice");
  const std::string First = Bytes(BlockSize, 1), Second = Bytes(4096, 2);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Ov = At(0);
  StartWrite(W, First, Ov);
  DWORD Count = 12345;
  const BOOL Again = WriteFile(W, Second.data(), 4096, &Count, &Ov);
  const DWORD Code = GetLastError();
  EXPECT_FALSE(Again);
  if (InFlight) {
    EXPECT_EQ(Code, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << SysErrorMessage(Code);
    EXPECT_FALSE(HasOverlappedIoCompleted(&Ov)) << "the refused start wrote into the record";
    ExpectOutcome(Wait(W, Ov), TRUE, BlockSize, 0);
  } else {
    EXPECT_EQ(Code, static_cast<DWORD>(ERROR_IO_PENDING));
    ExpectOutcome(Wait(W, Ov), TRUE, 4096, 0);
  }
  ASSERT_TRUE(CloseHandle(W));
  const std::string Stored = InFlight ? First : Second + First.substr(4096);
  EXPECT_TRUE(ReadWholeFile(Name) == Stored);

  // A read likewise; its memory is not touched by the refused start.
  const HANDLE R = OpenOverlappedReader(Name);
  ASSERT_TRUE(HandleIsFile(R));
  std::string A(BlockSize, '\0'), B(4096, '-');
  Ov = At(0);
  StartRead(R, A, Ov);
  EXPECT_EQ(ReadFile(R, B.data(), 4096, &Count, &Ov), FALSE);
  if (InFlight) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ExpectOutcome(Wait(R, Ov), TRUE, BlockSize, 0);
    EXPECT_TRUE(A == Stored);
    EXPECT_EQ(B, std::string(4096, '-'));
  } else {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ExpectOutcome(Wait(R, Ov), TRUE, 4096, 0);
    EXPECT_TRUE(B == Second);
  }
  // Once waited for, the record carries a new request again.
  B.assign(4096, '-');
  StartRead(R, B, Ov);
  ExpectOutcome(Wait(R, Ov), TRUE, 4096, 0);
  EXPECT_TRUE(B == Stored.substr(0, 4096));
  CloseHandle(R);
}

// A record that no request of the thread uses, though it reads as pending
// (one set by hand, or a copy of a record in flight), is no request to wait
// for: the wait fails at once with ERROR_INVALID_PARAMETER, whether or not it
// was asked to block, and the real record's request is untouched.
TEST_P(OverlappedOnLinux, AWaitOnARecordNoRequestUsesIsRefused) {
  const std::string Name = Dir.File("unused");
  const HANDLE H = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(H));
  OVERLAPPED ByHand{};
  ByHand.Internal = STATUS_PENDING;
  for (const BOOL Block : {TRUE, FALSE}) {
    SCOPED_TRACE(Block ? "waiting" : "polling");
    DWORD Count = 12345;
    EXPECT_FALSE(GetOverlappedResult(H, &ByHand, &Count, Block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  const std::string Data = Bytes(BlockSize);
  OVERLAPPED Ov = At(0);
  StartWrite(H, Data, Ov);
  OVERLAPPED Copy = Ov;
  if (!HasOverlappedIoCompleted(&Copy)) {
    DWORD Count = 12345;
    EXPECT_FALSE(GetOverlappedResult(H, &Copy, &Count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  ExpectOutcome(Wait(H, Ov), TRUE, BlockSize, ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(H));
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// Polling a request still running fails with ERROR_IO_INCOMPLETE and leaves
// it in flight; a poll that finds it over gives its outcome. A ring request
// of 8 MiB is most often still running right after its start, so a few
// tries see it running at least once.
TEST_P(OverlappedOnLinux, PollingARequestStillRunningIsIncomplete) {
  if (GetParam() != TIoBackend::Uring) GTEST_SKIP() << "the fallback has no request running after its start";
  const std::string Name = Dir.File("poll");
  const std::string Data = Bytes(8 << 20);
  int Running = 0;
  for (int Try = 0; Try < 20 && Running == 0; ++Try) {
    const HANDLE H = OpenOverlappedWriter(Name);
    ASSERT_TRUE(HandleIsFile(H));
    OVERLAPPED Ov = At(0);
    StartWrite(H, Data, Ov);
    DWORD Count = 12345;
    if (!GetOverlappedResult(H, &Ov, &Count, FALSE)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
      EXPECT_EQ(Count, 12345u) << "a poll that failed gave a count";
      EXPECT_FALSE(HasOverlappedIoCompleted(&Ov));
      ++Running;
      ExpectOutcome(Wait(H, Ov), TRUE, 8u << 20, ERROR_SUCCESS);
    } else {
      EXPECT_EQ(Count, 8u << 20);
    }
    EXPECT_TRUE(CloseHandle(H));
  }
  EXPECT_EQ(Running, 1) << "no poll found the request running";
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

TEST_P(OverlappedOnLinux, ShortWriteIsContinuedToTheEnd) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(BlockSize);
  const HANDLE W = OpenOverlappedWriter(Name);
  sys::ResetCallCounts();
  {
    sys::ArmFault({sys::Op::Pwrite, 1, 0, 100000});
    sys::ScopedFault Shorter({sys::Op::Pwrite, 2, 0, 50000});
    OVERLAPPED Ov = At(0);
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, BlockSize, 0);
  }
  EXPECT_EQ(sys::CallCount(sys::Op::Pwrite), 3u);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

struct TCauseCase {
  const char* Name;
  int Errno;
  int64_t ShortBy;  // of the continuation, when Errno is 0
  DWORD Code;
};

// A write cut short is continued, and the continuation's failure is the
// request's: the count is what really moved.
TEST(OverlappedCause, ShortWriteIsReportedWithItsCause) {
  const TCauseCase Cases[] = {
      {"DiskFull", ENOSPC, 0, ERROR_DISK_FULL},
      {"QuotaFull", EDQUOT, 0, ERROR_DISK_QUOTA_EXCEEDED},
      {"TooLarge", EFBIG, 0, ERROR_FILE_TOO_LARGE},
      {"DeviceError", EIO, 0, ERROR_IO_DEVICE},
      {"NothingMoved", 0, 1 << 30, ERROR_WRITE_FAULT},
  };
  for (TIoBackend Backend : {TIoBackend::Thread, TIoBackend::Uring, TIoBackend::Sync}) {
    ForceIoBackend(Backend);
    if (CurrentIoBackend() != Backend) continue;
    for (const TCauseCase& C : Cases) {
      SCOPED_TRACE(std::string(IoBackendName(Backend)) + " " + C.Name);
      TTempDir Dir;
      const std::string Name = Dir.File("f");
      const std::string Data = Bytes(BlockSize, 9);
      const HANDLE W = OpenOverlappedWriter(Name);
      ASSERT_TRUE(HandleIsFile(W));
      OVERLAPPED Ov = At(0);
      sys::ArmFault({sys::Op::Pwrite, 1, 0, 1000});  // cut short, no cause yet
      sys::ArmFault({sys::Op::Pwrite, 2, C.Errno, C.ShortBy});
      StartWrite(W, Data, Ov);
      ExpectOutcome(Wait(W, Ov), FALSE, BlockSize - 1000, C.Code);
      ExpectOutcome(Wait(W, Ov), FALSE, BlockSize - 1000, C.Code);  // asked again: the same
      sys::ClearFaults();
      CloseHandle(W);
      EXPECT_TRUE(ReadWholeFile(Name) == Data.substr(0, BlockSize - 1000));  // nothing lost, nothing twice
    }
  }
  ForceSyncIo(false);
}

TEST_P(OverlappedOnLinux, FullDeviceFailsWithDiskFull) {
  const HANDLE W = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(W)) << SysErrorMessage(GetLastError());
  const std::string Data = Bytes(65536);
  OVERLAPPED Ov = At(0);
  StartWrite(W, Data, Ov);
  ExpectOutcome(Wait(W, Ov), FALSE, 0, ERROR_DISK_FULL);
  CloseHandle(W);
}

TEST_P(OverlappedOnLinux, FileSizeLimitStopsAWriteWithTheRealCause) {
  const std::string Name = Dir.File("limited");
  const int Status = [&] {
    const pid_t Pid = fork();
    if (Pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit Limit{10000, 10000};
      setrlimit(RLIMIT_FSIZE, &Limit);
      const HANDLE W = OpenOverlappedWriter(Name);
      const std::string Data = Bytes(65536);
      OVERLAPPED Ov = At(0);
      DWORD Count = 0;
      WriteFile(W, Data.data(), 65536, &Count, &Ov);
      const BOOL Ok = GetOverlappedResult(W, &Ov, &Count, TRUE);
      EndChild(!Ok && GetLastError() == ERROR_FILE_TOO_LARGE && Count == 10000 ? 0 : 1);
    }
    int S = 0;
    waitpid(Pid, &S, 0);
    return S;
  }();
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_TRUE(ReadWholeFile(Name) == Bytes(10000));
}

TEST_P(OverlappedOnLinux, EintrIsRetried) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(100000);
  const HANDLE W = OpenOverlappedWriter(Name);
  {
    sys::ScopedFault Fault({sys::Op::Pwrite, 1, EINTR, 0, 3});
    OVERLAPPED Ov = At(0);
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 100000, 0);
  }
  CloseHandle(W);
  const HANDLE R = OpenOverlappedReader(Name);
  std::string Buf(100000, '\0');
  {
    sys::ScopedFault Fault({sys::Op::Pread, 1, EINTR, 0, 2});
    OVERLAPPED Ov = At(0);
    StartRead(R, Buf, Ov);
    ExpectOutcome(Wait(R, Ov), TRUE, 100000, 0);
  }
  EXPECT_TRUE(Buf == Data);
  CloseHandle(R);
}

// A wait that does not block reports ERROR_IO_INCOMPLETE, with the record
// still pending, for as long as the request runs (a write of 32 MiB, so that
// the first asks find it running), then the request's outcome, which a
// blocking wait gives again.
TEST_P(OverlappedOnLinux, WaitWithoutBlockingReportsIncompleteUntilTheOutcome) {
  const std::string Name = Dir.File("poll");
  const std::string Data = Bytes(32 << 20, 6);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Ov = At(0);
  StartWrite(W, Data, Ov);
  DWORD Count = 0;
  int64_t Incomplete = 0;
  while (!GetOverlappedResult(W, &Ov, &Count, FALSE)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE)) << SysErrorMessage(GetLastError());
    ASSERT_FALSE(HasOverlappedIoCompleted(&Ov));
    ++Incomplete;
  }
  EXPECT_EQ(Count, Data.size());
  if (GetParam() == TIoBackend::Sync) {
    EXPECT_EQ(Incomplete, 0);
  }
  ExpectOutcome(Wait(W, Ov), TRUE, static_cast<DWORD>(Data.size()), 0);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// The back end's promise (Windows makes none): CloseHandle takes in what is
// still in flight on the handle, so the record holds the outcome afterwards.
TEST_P(OverlappedOnLinux, CloseHandleCompletesTheRequestInFlight) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(BlockSize, 5);
  const HANDLE W = OpenOverlappedWriter(Name);
  OVERLAPPED Ov = At(0);
  StartWrite(W, Data, Ov);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ov));
  ExpectOutcome(Wait(W, Ov), TRUE, BlockSize, 0);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// A request belongs to its record, not to its thread: one that a thread
// leaves in flight as it ends lands, and the close completes it.
TEST_P(OverlappedOnLinux, RequestLeftInFlightAtThreadExitStillLands) {
  const std::string Name = Dir.File("f");
  const std::string A = Bytes(BlockSize, 1), C = Bytes(4096, 3);
  const HANDLE W = OpenOverlappedWriter(Name);
  OVERLAPPED Oa = At(0);
  StartWrite(W, A, Oa);
  OVERLAPPED Oc = At(BlockSize);
  std::thread([&] { StartWrite(W, C, Oc); }).join();
  ExpectOutcome(Wait(W, Oa), TRUE, BlockSize, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == A + C);
}

// A thread's own objects may still write while the thread ends, after its
// table of requests (and its ring) are gone: a thread-local made before the
// thread's first request is destroyed after them. Its request is made by the
// caller, with its outcome, and the data lands.
TEST_P(OverlappedOnLinux, ARequestMadeAsTheThreadEndsIsCarriedOut) {
  const std::string Name = Dir.File("late");
  const std::string Early = Bytes(4096, 4), Late = Bytes(8192, 5);
  const HANDLE W = OpenOverlappedWriter(Name);
  TOutcome LateOutcome{};
  struct TLateWriter {
    HANDLE W = INVALID_HANDLE_VALUE;
    const std::string* Data = nullptr;
    TOutcome* Outcome = nullptr;
    ~TLateWriter() {
      if (Data == nullptr) return;
      OVERLAPPED Ov = At(4096);
      DWORD Count = 0;
      WriteFile(W, Data->data(), static_cast<DWORD>(Data->size()), &Count, &Ov);
      *Outcome = Wait(W, Ov);
    }
  };
  std::thread([&] {
    thread_local TLateWriter AtExit;  // made before the thread's first request
    AtExit.W = W;
    AtExit.Data = &Late;
    AtExit.Outcome = &LateOutcome;
    OVERLAPPED Ov = At(0);
    StartWrite(W, Early, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 4096, 0);
  }).join();
  ExpectOutcome(LateOutcome, TRUE, 8192, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == Early + Late);
}

// Requests here cannot be taken back, so cancelling one finishes it: the
// record then holds its real outcome. A record with nothing in flight is not
// found, as on Windows.
TEST_P(OverlappedOnLinux, CancelFinishesTheRequestOfTheRecord) {
  const std::string Name = Dir.File("cancel");
  const HANDLE H = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(H));
  const std::string Data = Bytes(BlockSize);
  OVERLAPPED Ov = At(0);
  StartWrite(H, Data, Ov);
  const bool InFlight = !HasOverlappedIoCompleted(&Ov);
  EXPECT_EQ(InFlight, GetParam() != TIoBackend::Sync);
  SetLastError(0);
  EXPECT_EQ(CancelIoEx(H, &Ov), InFlight ? TRUE : FALSE);
  if (!InFlight) {
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  }
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ov));
  ExpectOutcome(Wait(H, Ov), TRUE, BlockSize, 0);
  EXPECT_FALSE(CancelIoEx(H, &Ov));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  EXPECT_TRUE(CloseHandle(H));
  EXPECT_EQ(ReadWholeFile(Name), Data);
}

// A FIFO has no position: every request, whatever its record's offset, moves
// the next bytes of the stream, and both back ends, and a handle opened
// without FILE_FLAG_OVERLAPPED, must agree. The far end is a thread with
// plain read(2) and write(2).
TEST_P(OverlappedOnLinux, FifoIsReadAndWrittenInStreamOrderOnEveryPath) {
  const std::string Fifo = Dir.File("fifo");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  const std::string A = Bytes(BlockSize, 7), B = Bytes(5000, 8);
  for (const DWORD Flags : {DWORD{FILE_FLAG_OVERLAPPED}, DWORD{0}}) {
    SCOPED_TRACE(Flags);
    std::string Got;
    std::thread Reader([&] {
      const int Fd = open(Fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char Chunk[65536];
      ssize_t N;
      while (Fd >= 0 && (N = read(Fd, Chunk, sizeof Chunk)) > 0) Got.append(Chunk, static_cast<size_t>(N));
      if (Fd >= 0) close(Fd);
    });
    const HANDLE W = CreateFileA(Fifo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, Flags, 0);
    EXPECT_TRUE(HandleIsFile(W)) << SysErrorMessage(GetLastError());
    if (HandleIsFile(W)) {
      // The second record names the position right behind the first, the
      // first the start: neither may be sought.
      OVERLAPPED First = At(0), Second = At(BlockSize);
      DWORD Count = 0;
      WriteFile(W, A.data(), BlockSize, &Count, &First);
      ExpectOutcome(Wait(W, First), TRUE, BlockSize, 0);
      WriteFile(W, B.data(), 5000, &Count, &Second);
      ExpectOutcome(Wait(W, Second), TRUE, 5000, 0);
      EXPECT_TRUE(CloseHandle(W));
    }
    Reader.join();
    EXPECT_TRUE(Got == A + B) << Got.size() << " bytes arrived";

    std::thread Writer([&] {
      const int Fd = open(Fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (Fd < 0) return;
      const std::string All = A + B;
      size_t Put = 0;
      ssize_t N;
      while (Put < All.size() && (N = write(Fd, All.data() + Put, All.size() - Put)) > 0) Put += static_cast<size_t>(N);
      close(Fd);
    });
    const HANDLE R = CreateFileA(Fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, 0);
    EXPECT_TRUE(HandleIsFile(R)) << SysErrorMessage(GetLastError());
    std::string Read;
    if (HandleIsFile(R)) {
      // Each read takes what the pipe holds, so the record's offset only
      // grows by the counts, as the file worker's does; the end of the stream
      // is the end of the file.
      std::string Buf(BlockSize, '\0');
      uint64_t Position = 0;
      for (;;) {
        OVERLAPPED Ov = At(Position);
        DWORD Count = 0;
        ReadFile(R, Buf.data(), BlockSize, &Count, &Ov);
        const TOutcome O = Wait(R, Ov);
        if (!O.Ok) {
          EXPECT_EQ(O.Code, static_cast<DWORD>(ERROR_HANDLE_EOF)) << SysErrorMessage(O.Code);
          break;
        }
        Read.append(Buf.data(), O.Count);
        Position += O.Count;
      }
      EXPECT_TRUE(CloseHandle(R));
    }
    Writer.join();
    EXPECT_TRUE(Read == A + B) << Read.size() << " bytes read";
  }
}

BRIMSELS_ON_EVERY_BACKEND(OverlappedOnLinux);

TEST(IoBackend, ForcedFallbackAndNames) {
  ForceSyncIo(true);
  EXPECT_EQ(CurrentIoBackend(), TIoBackend::Sync);
  ForceSyncIo(false);
  EXPECT_STREQ(IoBackendName(TIoBackend::Thread), "thread");
  EXPECT_STREQ(IoBackendName(TIoBackend::Uring), "io_uring");
  EXPECT_STREQ(IoBackendName(TIoBackend::Sync), "sync");
}

// A thread that may run on one CPU only starts its requests on the fallback,
// where the ring's workers could only take turns with it; given a second CPU
// it is back on what an unpinned thread uses, and so it is when the query of
// its CPUs fails. The answer is asked again 10 ms after the last query.
TEST(IoBackend, AThreadOnOneCpuTakesTheFallback) {
  if (std::getenv("BRIMSELS_IO") != nullptr) GTEST_SKIP() << "BRIMSELS_IO names the machinery of every request";
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof Allowed, &Allowed), 0);
  std::vector<int> Cpus;
  for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
    if (CPU_ISSET(Cpu, &Allowed)) Cpus.push_back(Cpu);
  if (Cpus.size() < 2) GTEST_SKIP() << "this process may run on one CPU only";
  const TIoBackend Unpinned = CurrentIoBackend();
  std::thread([&] {
    const auto PinTo = [](std::vector<int> List) {
      cpu_set_t Set;
      CPU_ZERO(&Set);
      for (const int Cpu : List) CPU_SET(Cpu, &Set);
      return sched_setaffinity(0, sizeof Set, &Set) == 0;
    };
    // The answer is kept for 10 ms; a thread asks again after that.
    const auto PastTheKeptAnswer = [] { std::this_thread::sleep_for(std::chrono::milliseconds(11)); };
    ASSERT_TRUE(PinTo({Cpus[0]}));
    EXPECT_EQ(CurrentIoBackend(), TIoBackend::Sync);
    PastTheKeptAnswer();
    {
      sys::ScopedFault Fault({sys::Op::SchedGetaffinity, 1, EINVAL});
      EXPECT_EQ(CurrentIoBackend(), Unpinned);
    }
    PastTheKeptAnswer();
    EXPECT_EQ(CurrentIoBackend(), TIoBackend::Sync);
    ASSERT_TRUE(PinTo({Cpus[0], Cpus[1]}));
    PastTheKeptAnswer();
    EXPECT_EQ(CurrentIoBackend(), Unpinned);
  }).join();
}

// Which machinery carries a request depends on the file: one opened around
// the cache (O_DIRECT) goes to the thread's io_uring ring, a buffered one to
// an I/O thread. Nothing forced: the choice the back end makes by itself.
TEST(IoBackend, UnbufferedFilesGoToTheRingAndBufferedOnesToAnIoThread) {
  if (std::getenv("BRIMSELS_IO") != nullptr) GTEST_SKIP() << "BRIMSELS_IO names the machinery of every request";
  ForceIoBackend(TIoBackend::Uring);
  const bool HasRing = CurrentIoBackend() == TIoBackend::Uring;
  ForceSyncIo(false);
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "this process starts its requests on the fallback";
  if (!HasRing) GTEST_SKIP() << "this thread cannot have an io_uring ring";
  TTempDir Dir;
  // O_DIRECT wants memory and counts aligned to the device's blocks.
  void* Block = std::aligned_alloc(4096, 65536);
  ASSERT_NE(Block, nullptr);
  std::memset(Block, 'd', 65536);
  struct TCase {
    const char* Name;
    DWORD Flags;
    bool OnTheRing;
  };
  const TCase Cases[] = {
      {"buffered", FILE_FLAG_OVERLAPPED, false},
      {"unbuffered", FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File(C.Name);
    const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, C.Flags, 0);
    ASSERT_TRUE(HandleIsFile(W)) << SysErrorMessage(GetLastError());
    sys::ResetCallCounts();
    OVERLAPPED Ov = At(0);
    DWORD Count = 0;
    EXPECT_FALSE(WriteFile(W, Block, 65536, &Count, &Ov));
    ExpectOutcome(Wait(W, Ov), TRUE, 65536, 0);
    CloseHandle(W);
    EXPECT_EQ(sys::CallCount(sys::Op::UringSubmit), C.OnTheRing ? 1u : 0u);
    EXPECT_EQ(ReadWholeFile(Name), std::string(65536, 'd'));
  }
  std::free(Block);
}

// The I/O threads are reused: a process that writes many files one after
// another, each with its request in flight while it works, makes one thread;
// two requests in flight at once make a second. Run in a child, whose pool
// starts empty.
TEST(IoBackend, FilesOneAfterAnotherShareOneIoThread) {
  ForceIoBackend(TIoBackend::Thread);
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "no I/O threads here";
  TTempDir Dir;
  const std::string Data = Bytes(BlockSize, 8);
  const pid_t Pid = fork();
  if (Pid == 0) {
    for (int I = 0; I < 50; ++I) {
      std::string Leaf = "f";
      Leaf += std::to_string(I);
      const HANDLE W = OpenOverlappedWriter(Dir.File(Leaf));
      OVERLAPPED Ov{};
      DWORD Count = 0;
      WriteFile(W, Data.data(), BlockSize, &Count, &Ov);
      if (!GetOverlappedResult(W, &Ov, &Count, TRUE) || Count != static_cast<DWORD>(BlockSize)) EndChild(10);
      CloseHandle(W);
    }
    if (iothread::ThreadsMade() != 1) EndChild(11);
    const HANDLE A = OpenOverlappedWriter(Dir.File("a"));
    const HANDLE B = OpenOverlappedWriter(Dir.File("b"));
    OVERLAPPED Oa{}, Ob{};
    DWORD Count = 0;
    WriteFile(A, Data.data(), BlockSize, &Count, &Oa);
    WriteFile(B, Data.data(), BlockSize, &Count, &Ob);
    const bool Both = GetOverlappedResult(A, &Oa, &Count, TRUE) && GetOverlappedResult(B, &Ob, &Count, TRUE);
    CloseHandle(A);
    CloseHandle(B);
    EndChild(!Both ? 12 : iothread::ThreadsMade() != 2 ? 13 : 0);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ForceSyncIo(false);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the child's step that failed";
  EXPECT_EQ(ReadWholeFile(Dir.File("f49")), Data);
}

// Requests beyond what the threads can carry are made by their callers at
// the start, with the same outcomes: of nine callers with eight or nine
// requests each, the last ones once the pool's 64 threads are all held. Run in a child, whose pool starts
// empty.
TEST(IoBackend, RequestsBeyondThePoolAreMadeByTheirCallers) {
  ForceIoBackend(TIoBackend::Thread);
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "no I/O threads here";
  TTempDir Dir;
  constexpr int kCallers = 9;
  constexpr DWORD kPiece = 65536;
  const std::string Data = Bytes(9 * kPiece, 11);
  const pid_t Pid = fork();
  if (Pid == 0) {
    std::atomic<int> Failed{0};
    struct TCaller {
      HANDLE W = INVALID_HANDLE_VALUE;
      OVERLAPPED Ov[9] = {};
      int Pieces = 8;
    };
    TCaller Callers[kCallers];
    const auto Start = [&](int C) {
      TCaller& Me = Callers[C];
      std::string Leaf = "c";
      Leaf += std::to_string(C);
      Me.W = OpenOverlappedWriter(Dir.File(Leaf));
      Me.Pieces = C == 0 ? 9 : 8;
      for (int I = 0; I < Me.Pieces; ++I) {
        Me.Ov[I].Offset = static_cast<DWORD>(I) * kPiece;
        DWORD Count = 0;
        if (WriteFile(Me.W, Data.data() + Me.Ov[I].Offset, kPiece, &Count, &Me.Ov[I]) ||
            GetLastError() != ERROR_IO_PENDING)
          ++Failed;
      }
    };
    const auto Finish = [&](int C) {
      TCaller& Me = Callers[C];
      for (int I = 0; I < Me.Pieces; ++I) {
        DWORD Count = 0;
        if (!GetOverlappedResult(Me.W, &Me.Ov[I], &Count, TRUE) || Count != kPiece) ++Failed;
      }
      CloseHandle(Me.W);
    };
    // The first caller, alone: nine requests on threads. Then eight more
    // callers, each holding its threads until all have started: 55 threads
    // are left for their 64 requests.
    Start(0);
    std::atomic<int> Started{0};
    std::vector<std::thread> Others;
    for (int C = 1; C < kCallers; ++C) {
      Others.emplace_back([&, C] {
        Start(C);
        ++Started;
        while (Started.load() < kCallers - 1) std::this_thread::yield();
        Finish(C);
      });
    }
    for (std::thread& T : Others) T.join();
    Finish(0);
    EndChild(Failed.load() != 0 ? 10 : iothread::ThreadsMade() != 64 ? 11 : 0);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ForceSyncIo(false);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: a request failed; 11: not 64 threads made";
  EXPECT_TRUE(ReadWholeFile(Dir.File("c0")) == Data);
  EXPECT_TRUE(ReadWholeFile(Dir.File("c8")) == Data.substr(0, 8 * kPiece));
}

}  // namespace

namespace {

// Nothing forced: a caller that waits for each request as soon as it has
// started it gets them made at once on its own thread (complete before the
// start returns, and no I/O thread is made), until a wait comes late; from
// then on that handle's requests go to an I/O thread. A new handle starts at
// once again, a reader as well as a writer, but a reader only for its first
// read: it reads every later block while it walks the one before. A pipe's
// never does. Run in a child, whose pool starts empty.
TEST(IoBackend, RequestsWaitedForAtOnceAreMadeAtOnceUntilAWaitComesLate) {
  ForceSyncIo(false);
  if (std::getenv("BRIMSELS_IO") != nullptr) GTEST_SKIP() << "BRIMSELS_IO names the machinery of every request";
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "this process starts its requests on the fallback";
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(BlockSize, 9);
  const pid_t Pid = fork();
  if (Pid == 0) {
    DWORD Count = 0;
    std::string Got(2 * BlockSize, '\0');
    // 1: made at once, 0: handed over, -1: failed.
    const auto Request = [&](HANDLE H, bool IsWrite, int I, bool Late) {
      OVERLAPPED Ov = At(static_cast<uint64_t>(I) * BlockSize);
      if (IsWrite) {
        WriteFile(H, Data.data(), BlockSize, &Count, &Ov);
      } else {
        ReadFile(H, Got.data(), static_cast<DWORD>(Got.size()), &Count, &Ov);
      }
      const bool Made = HasOverlappedIoCompleted(&Ov);
      if (Late) usleep(2000);  // the caller works while its request runs
      const bool Ok = GetOverlappedResult(H, &Ov, &Count, TRUE) && Count == static_cast<DWORD>(BlockSize);
      return !Ok ? -1 : Made ? 1 : 0;
    };
    HANDLE W = OpenOverlappedWriter(Name);
    if (Request(W, true, 0, false) != 1) _exit(10);
    if (Request(W, true, 1, true) != 1) _exit(11);  // still at once: the late wait shows only now
    if (iothread::ThreadsMade() != 0) _exit(12);
    if (Request(W, true, 2, false) == -1 || iothread::ThreadsMade() != 1) _exit(13);
    CloseHandle(W);
    W = OpenOverlappedWriter(Name);
    if (Request(W, true, 0, false) != 1) _exit(14);
    CloseHandle(W);
    const HANDLE R = OpenOverlappedReader(Name);
    if (Request(R, false, 0, false) != 1) _exit(15);
    if (Request(R, false, 0, false) != 0) _exit(20);  // waited at once, and handed over all the same
    CloseHandle(R);
    if (Got.compare(0, BlockSize, Data) != 0 || iothread::ThreadsMade() != 1) _exit(16);
    // A pipe's read is handed over all the same: made at once, this one
    // would wait for the write below for ever.
    alarm(10);
    const std::string Fifo = Name + ".fifo";
    const int Other = mkfifo(Fifo.c_str(), 0600) == 0 ? ::open(Fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    const HANDLE P = CreateFileA(Fifo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    if (Other < 0 || !HandleIsFile(P)) _exit(17);
    char Word[8] = {};
    OVERLAPPED Ov = At(0);
    ReadFile(P, Word, 5, &Count, &Ov);
    if (::write(Other, "hello", 5) != 5 || !GetOverlappedResult(P, &Ov, &Count, TRUE) || Count != 5) _exit(18);
    _exit(std::string(Word) != "hello" ? 19 : 0);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the child's step that failed";
}

}  // namespace

namespace {

// A caller that streams one file through an I/O thread (a copy's source) and
// writes another has the writes made at once where it may run on three CPUs
// or fewer, handed over where it has more; once the other stream has paused
// a while, the writes are handed over again. Run in a child thread of a
// child, whose pool starts empty and whose CPUs are set here.
TEST(IoBackend, WritesBesideAnotherStreamAreMadeAtOnceOnThreeCpusOrFewer) {
  ForceSyncIo(false);
  if (std::getenv("BRIMSELS_IO") != nullptr) GTEST_SKIP() << "BRIMSELS_IO names the machinery of every request";
  if (CurrentIoBackend() != TIoBackend::Thread) GTEST_SKIP() << "this process starts its requests on the fallback";
  cpu_set_t Allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof Allowed, &Allowed), 0);
  std::vector<int> Cpus;
  for (int C = 0; C < CPU_SETSIZE; ++C)
    if (CPU_ISSET(C, &Allowed)) Cpus.push_back(C);
  if (Cpus.size() < 2) GTEST_SKIP() << "one CPU: every request is made at once";
  TTempDir Dir;
  const std::string Source = Dir.File("source");
  const std::string Data = Bytes(BlockSize, 3);
  WriteWholeFile(Source, Data + Data + Data);
  for (const size_t Count : {size_t{2}, size_t{3}, size_t{4}}) {
    if (Count > Cpus.size()) break;
    SCOPED_TRACE(testing::Message() << Count << " CPUs");
    const pid_t Pid = fork();
    if (Pid == 0) {
      int Status = 1;
      // A thread of its own, which has not asked for its CPUs yet.
      std::thread([&] {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        for (size_t I = 0; I < Count; ++I) CPU_SET(Cpus[I], &Set);
        if (sched_setaffinity(0, sizeof Set, &Set) != 0) return;
        std::string Got(BlockSize, '\0');
        DWORD Done = 0;
        // Started, then waited for after LateUs: 1 made at once, 0 handed over, -1 failed.
        const auto Request = [&](HANDLE H, bool IsWrite, int I, useconds_t LateUs) {
          OVERLAPPED Ov = At(static_cast<uint64_t>(I) * BlockSize);
          if (IsWrite) {
            WriteFile(H, Data.data(), BlockSize, &Done, &Ov);
          } else {
            ReadFile(H, Got.data(), BlockSize, &Done, &Ov);
          }
          const bool Handed = iothread::Owns(&Ov);
          if (LateUs > 0) usleep(LateUs);
          const bool Ok = GetOverlappedResult(H, &Ov, &Done, TRUE) && Done == static_cast<DWORD>(BlockSize);
          return !Ok ? -1 : Handed ? 0 : 1;
        };
        const HANDLE R = OpenOverlappedReader(Source);
        const HANDLE W = OpenOverlappedWriter(Dir.File("copy"));
        // The writer's habit is to work while its writes run.
        if (Request(W, true, 0, 0) != 1 || Request(W, true, 1, 2000) != 1) return;
        // The source's first read is made at once, the next ones are handed over.
        if (Request(R, false, 0, 0) != 1 || Request(R, false, 1, 0) != 0) return;
        const int Beside = Request(W, true, 2, 0);
        if (Beside != (Count <= 3 ? 1 : 0)) {
          Status = 2;
          return;
        }
        // The source pauses: the writer's next write is handed over.
        usleep(20000);
        if (Request(W, true, 3, 0) != 0) {
          Status = 3;
          return;
        }
        CloseHandle(R);
        CloseHandle(W);
        Status = 0;
      }).join();
      EndChild(Status);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: a step before the rule failed, 2: the write beside the stream, 3: the write after it";
  }
}

}  // namespace
