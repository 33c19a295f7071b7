#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/SysUtils.h"
#include "platform/testing/FaultSeam.h"
#include "platform/Win32.h"
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

namespace {

std::string Pattern(size_t Size, char Seed = 0) {
  std::string S(Size, '\0');
  for (size_t I = 0; I < Size; ++I) S[I] = static_cast<char>(Seed + I * 7 + I / 251);
  return S;
}

OVERLAPPED At(uint64_t Position) {
  OVERLAPPED Ov{};
  Ov.Offset = static_cast<DWORD>(Position);
  Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);
  return Ov;
}

struct TOutcome {
  BOOL Ok;
  DWORD Count;
  DWORD Code;  // GetLastError after a failure, else 0
};

TOutcome Wait(HANDLE H, OVERLAPPED& Ov) {
  DWORD Count = 12345;
  const BOOL Ok = GetOverlappedResult(H, &Ov, &Count, TRUE);
  return {Ok, Count, Ok ? ERROR_SUCCESS : GetLastError()};
}

void ExpectOutcome(const TOutcome& O, BOOL Ok, DWORD Count, DWORD Code) {
  EXPECT_EQ(O.Ok, Ok);
  EXPECT_EQ(O.Count, Count);
  EXPECT_EQ(O.Code, Code) << SysErrorMessage(O.Code);
}

// A request's memory must outlive it: a temporary would be gone while the
// kernel still reads it.
void StartWrite(HANDLE H, std::string&& Data, OVERLAPPED& Ov) = delete;

// Starts a request the way the worker does: the start's own result is only
// checked to be the pending report.
void StartWrite(HANDLE H, const std::string& Data, OVERLAPPED& Ov) {
  DWORD Count = 0;
  EXPECT_FALSE(WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &Count, &Ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
}

void StartRead(HANDLE H, std::string& Buf, OVERLAPPED& Ov) {
  DWORD Count = 0;
  EXPECT_FALSE(ReadFile(H, Buf.data(), static_cast<DWORD>(Buf.size()), &Count, &Ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
}

class Overlapped : public TIoBackendTest {
 protected:
  HANDLE OpenWriter(const std::string& Name) {
    return CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0xC8000000, 0);
  }
  HANDLE OpenReader(const std::string& Name) {
    return CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0x48000000, 0);
  }
  TTempDir Dir;
};

// On io_uring a started request stays in flight until its wait reaps it; the
// fallback has already made the transfer when the start returns. A ring that
// quietly ran every request synchronously would give no overlap at all.
TEST_P(Overlapped, RequestIsInFlightUntilTheWaitOnlyOnIoUring) {
  const HANDLE H = OpenWriter(Dir.File("inflight"));
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  const std::string Data = Pattern(262144);
  OVERLAPPED Ov = At(0);
  StartWrite(H, Data, Ov);
  EXPECT_EQ(HasOverlappedIoCompleted(&Ov), GetParam() == TIoBackend::Sync);
  ExpectOutcome(Wait(H, Ov), TRUE, 262144, ERROR_SUCCESS);
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ov));
  EXPECT_TRUE(CloseHandle(H));
  EXPECT_EQ(ReadWholeFile(Dir.File("inflight")), Data);
}

TEST_P(Overlapped, WritesAndReadsAtTheirOwnPositionsWithEofAsHandleEof) {
  const std::string Name = Dir.File("f");
  const std::string Data = Pattern(300000);
  const HANDLE W = OpenWriter(Name);
  ASSERT_GE(W, 0);
  // The memory of a request must outlive it, so the two halves are named.
  const std::string First = Data.substr(0, 262144);
  const std::string Second = Data.substr(262144);
  OVERLAPPED Wo = At(0);
  StartWrite(W, First, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, 262144, 0);
  Wo = At(262144);
  StartWrite(W, Second, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, 300000 - 262144, 0);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(ReadWholeFile(Name) == Data);

  const HANDLE R = OpenReader(Name);
  ASSERT_GE(R, 0);
  std::string Buf(400000, '\0');
  OVERLAPPED Ro = At(0);
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 300000, 0);  // short at the end: final
  EXPECT_TRUE(Buf.substr(0, 300000) == Data);
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ro));
  ExpectOutcome(Wait(R, Ro), TRUE, 300000, 0);  // asked again: the same

  // At or past the end, as Windows answers: the wait fails with
  // ERROR_HANDLE_EOF and no bytes.
  for (uint64_t Past : {uint64_t{300000}, uint64_t{5000000}}) {
    Ro = At(Past);
    StartRead(R, Buf, Ro);
    ExpectOutcome(Wait(R, Ro), FALSE, 0, ERROR_HANDLE_EOF);
    ExpectOutcome(Wait(R, Ro), FALSE, 0, ERROR_HANDLE_EOF);
  }
  CloseHandle(R);
}

TEST_P(Overlapped, PositionsAbove4GiBUseOffsetHigh) {
  const std::string Name = Dir.File("sparse");
  const uint64_t Far = (uint64_t{1} << 32) + 0x10;
  const std::string Data = Pattern(8192, 3);
  const HANDLE W = OpenWriter(Name);
  ASSERT_GE(W, 0);
  OVERLAPPED Wo = At(Far);
  StartWrite(W, Data, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, 8192, 0);
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(W, &High), 0x10u + 8192);
  EXPECT_EQ(High, 1u);
  CloseHandle(W);

  const HANDLE R = OpenReader(Name);
  std::string Buf(8192, '\0');
  OVERLAPPED Ro = At(Far);
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 8192, 0);
  EXPECT_TRUE(Buf == Data);
  Ro = At(Far - 4096);  // the hole before it reads as zeros
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 8192, 0);
  EXPECT_TRUE(Buf.substr(0, 4096) == std::string(4096, '\0'));
  EXPECT_TRUE(Buf.substr(4096) == Data.substr(0, 4096));
  CloseHandle(R);
}

TEST_P(Overlapped, ShortWriteIsContinuedToTheEnd) {
  const std::string Name = Dir.File("f");
  const std::string Data = Pattern(262144);
  const HANDLE W = OpenWriter(Name);
  sys::ResetCallCounts();
  {
    sys::ArmFault({sys::Op::Pwrite, 1, 0, 100000});
    sys::ScopedFault Shorter({sys::Op::Pwrite, 2, 0, 50000});
    OVERLAPPED Ov = At(0);
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 262144, 0);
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

TEST(OverlappedCause, ShortWriteIsReportedWithItsCause) {
  const TCauseCase Cases[] = {
      {"DiskFull", ENOSPC, 0, ERROR_DISK_FULL},
      {"QuotaFull", EDQUOT, 0, ERROR_DISK_FULL},
      {"TooLarge", EFBIG, 0, ERROR_FILE_TOO_LARGE},
      {"DeviceError", EIO, 0, ERROR_IO_DEVICE},
      {"NothingMoved", 0, 1 << 30, ERROR_WRITE_FAULT},
  };
  for (TIoBackend Backend : {TIoBackend::Uring, TIoBackend::Sync}) {
    ForceSyncIo(Backend == TIoBackend::Sync);
    if (CurrentIoBackend() != Backend) continue;
    for (const TCauseCase& C : Cases) {
      SCOPED_TRACE(std::string(IoBackendName(Backend)) + " " + C.Name);
      TTempDir Dir;
      const std::string Name = Dir.File("f");
      const std::string Data = Pattern(262144, 9);
      const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0xC8000000, 0);
      ASSERT_GE(W, 0);
      OVERLAPPED Ov = At(0);
      sys::ArmFault({sys::Op::Pwrite, 1, 0, 1000});  // cut short, no cause yet
      sys::ArmFault({sys::Op::Pwrite, 2, C.Errno, C.ShortBy});
      StartWrite(W, Data, Ov);
      ExpectOutcome(Wait(W, Ov), FALSE, 262144 - 1000, C.Code);
      ExpectOutcome(Wait(W, Ov), FALSE, 262144 - 1000, C.Code);  // asked again: the same
      sys::ClearFaults();
      CloseHandle(W);
      EXPECT_TRUE(ReadWholeFile(Name) == Data.substr(0, 262144 - 1000));  // nothing lost, nothing twice
    }
  }
  ForceSyncIo(false);
}

TEST_P(Overlapped, FullDeviceFailsWithDiskFull) {
  const HANDLE W = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_GE(W, 0) << SysErrorMessage(GetLastError());
  const std::string Data = Pattern(65536);
  OVERLAPPED Ov = At(0);
  StartWrite(W, Data, Ov);
  ExpectOutcome(Wait(W, Ov), FALSE, 0, ERROR_DISK_FULL);
  EXPECT_EQ(SysErrorMessage(ERROR_DISK_FULL), SysErrorMessage(GetLastError()));
  CloseHandle(W);
}

TEST_P(Overlapped, FileSizeLimitStopsAWriteWithTheRealCause) {
  const std::string Name = Dir.File("limited");
  const int Status = [&] {
    const pid_t Pid = fork();
    if (Pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit Limit{10000, 10000};
      setrlimit(RLIMIT_FSIZE, &Limit);
      const HANDLE W = OpenWriter(Name);
      const std::string Data = Pattern(65536);
      OVERLAPPED Ov = At(0);
      DWORD Count = 0;
      WriteFile(W, Data.data(), 65536, &Count, &Ov);
      const BOOL Ok = GetOverlappedResult(W, &Ov, &Count, TRUE);
      _exit(!Ok && GetLastError() == ERROR_FILE_TOO_LARGE && Count == 10000 ? 0 : 1);
    }
    int S = 0;
    waitpid(Pid, &S, 0);
    return S;
  }();
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_TRUE(ReadWholeFile(Name) == Pattern(10000));
}

TEST_P(Overlapped, EintrIsRetried) {
  const std::string Name = Dir.File("f");
  const std::string Data = Pattern(100000);
  const HANDLE W = OpenWriter(Name);
  {
    sys::ScopedFault Fault({sys::Op::Pwrite, 1, EINTR, 0, 3});
    OVERLAPPED Ov = At(0);
    StartWrite(W, Data, Ov);
    ExpectOutcome(Wait(W, Ov), TRUE, 100000, 0);
  }
  CloseHandle(W);
  const HANDLE R = OpenReader(Name);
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

TEST_P(Overlapped, ReadFailuresAndShortReadsAreFinal) {
  const std::string Name = Dir.File("f");
  const std::string Data = Pattern(50000);
  WriteWholeFile(Name, Data);
  const HANDLE R = OpenReader(Name);
  std::string Buf(50000, '\0');
  OVERLAPPED Ov = At(0);
  sys::ResetCallCounts();
  {
    sys::ScopedFault Fault({sys::Op::Pread, 1, 0, 100});
    StartRead(R, Buf, Ov);
    ExpectOutcome(Wait(R, Ov), TRUE, 49900, 0);
  }
  EXPECT_EQ(sys::CallCount(sys::Op::Pread), 1u);
  {
    sys::ScopedFault Fault({sys::Op::Pread, 1, EIO});
    StartRead(R, Buf, Ov);
    ExpectOutcome(Wait(R, Ov), FALSE, 0, ERROR_IO_DEVICE);
  }
  CloseHandle(R);
}

TEST_P(Overlapped, RequestRefusedAtOnceSurfacesInTheWait) {
  const HANDLE R = OpenReader(Dir.File("none"));  // fails: -1
  ASSERT_EQ(R, INVALID_HANDLE_VALUE);
  std::string Buf(4096, '\0');
  OVERLAPPED Ov = At(0);
  StartRead(R, Buf, Ov);
  ExpectOutcome(Wait(R, Ov), FALSE, 0, ERROR_INVALID_HANDLE);

  Ov = At(uint64_t{1} << 63);  // beyond any file position
  StartRead(R, Buf, Ov);
  ExpectOutcome(Wait(R, Ov), FALSE, 0, ERROR_INVALID_PARAMETER);
}

TEST_P(Overlapped, EachCompletionLandsInItsOwnRecord) {
  const std::string Name = Dir.File("f");
  const std::string A = Pattern(262144, 1), B = Pattern(131072, 2);
  const HANDLE W = OpenWriter(Name);
  OVERLAPPED Oa = At(0), Ob = At(262144);
  StartWrite(W, A, Oa);
  StartWrite(W, B, Ob);
  ExpectOutcome(Wait(W, Ob), TRUE, 131072, 0);  // A may be taken in meanwhile
  ExpectOutcome(Wait(W, Oa), TRUE, 262144, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == A + B);
}

TEST_P(Overlapped, CloseHandleCompletesTheRequestInFlight) {
  const std::string Name = Dir.File("f");
  const std::string Data = Pattern(262144, 5);
  const HANDLE W = OpenWriter(Name);
  OVERLAPPED Ov = At(0);
  StartWrite(W, Data, Ov);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ov));
  ExpectOutcome(Wait(W, Ov), TRUE, 262144, 0);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

TEST_P(Overlapped, SynchronousHandleTransfersAtTheRecordsPositionAtOnce) {
  const std::string Name = Dir.File("f");
  const HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  OVERLAPPED Ov = At(10);
  DWORD Count = 0;
  EXPECT_TRUE(WriteFile(H, "hello", 5, &Count, &Ov));
  EXPECT_EQ(Count, 5u);
  ExpectOutcome(Wait(H, Ov), TRUE, 5, 0);
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_CURRENT), 15u);  // the pointer follows
  CloseHandle(H);
  EXPECT_TRUE(ReadWholeFile(Name) == std::string(10, '\0') + "hello");
}

TEST_P(Overlapped, EachThreadCarriesItsOwnRequests) {
  const std::string Name = Dir.File("f");
  const std::string A = Pattern(262144, 1), B = Pattern(262144, 2), C = Pattern(4096, 3);
  const HANDLE W = OpenWriter(Name);
  OVERLAPPED Oa = At(0);
  StartWrite(W, A, Oa);
  std::thread([&] {
    OVERLAPPED Ob = At(262144);
    StartWrite(W, B, Ob);
    ExpectOutcome(Wait(W, Ob), TRUE, 262144, 0);
    // Left in flight at thread exit: the thread's ring waits for it before it goes.
    OVERLAPPED Oc = At(524288);
    StartWrite(W, C, Oc);
  }).join();
  ExpectOutcome(Wait(W, Oa), TRUE, 262144, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == A + B + C);
}

BRIMSELS_ON_EVERY_BACKEND(Overlapped);

TEST(IoBackend, ForcedFallbackAndNames) {
  ForceSyncIo(true);
  EXPECT_EQ(CurrentIoBackend(), TIoBackend::Sync);
  ForceSyncIo(false);
  EXPECT_STREQ(IoBackendName(TIoBackend::Uring), "io_uring");
  EXPECT_STREQ(IoBackendName(TIoBackend::Sync), "sync");
}

}  // namespace
