// The Windows seam on overlapped requests: a fault either refuses the start at
// once or lets the request run and fails its wait; a request can also be made
// to complete before its start returns.
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "SeamFile.h"

using namespace Brimsels;

namespace {

using sys::Op;

constexpr DWORD kSize = 4096;

// The request a test makes: a read or a write of kSize bytes.
struct TRequest {
  const char* Name;
  Op Call;
};

void PrintTo(const TRequest& R, std::ostream* Out) { *Out << R.Name; }

// One overlapped handle on the test's file (holding kSize bytes of Pattern
// for a read, empty for a write), one record with its event, and the memory.
class OverlappedSeam : public TSeamTest, public ::testing::WithParamInterface<TRequest> {
 protected:
  void SetUp() override {
    if (Reading()) WriteWholeFile(FName, Bytes(kSize));
    FFile = std::make_unique<TFile>(FName, FILE_FLAG_OVERLAPPED);
    ASSERT_TRUE(HandleIsFile(FFile->Handle()));
    FOv.hEvent = FEvent.Handle();
  }
  void TearDown() override {
    FFile.reset();
    TSeamTest::TearDown();
  }

  bool Reading() const { return GetParam().Call == Op::ReadFile; }
  HANDLE Handle() const { return FFile->Handle(); }

  // Starts the request of the parameter at Offset; its own result, the count
  // it reports in *Done and GetLastError() right after.
  BOOL Start(DWORD* Done, DWORD* Code, DWORD Offset = 0) {
    FOv.Offset = Offset;
    SetLastError(0);
    const BOOL Started = Reading() ? ReadFile(Handle(), FMemory.data(), kSize, Done, &FOv)
                                   : WriteFile(Handle(), FData.data(), kSize, Done, &FOv);
    *Code = GetLastError();
    return Started;
  }

  // Waits for the request in flight: its count, or ~0u when the wait failed
  // (GetLastError() in *Code).
  DWORD Wait(DWORD* Code, BOOL Block = TRUE) {
    DWORD Done = 12345;
    SetLastError(0);
    const BOOL Ok = GetOverlappedResult(Handle(), &FOv, &Done, Block);
    *Code = GetLastError();
    return Ok ? Done : ~0u;
  }

  // Whether the request of the parameter has really been made in full.
  bool RanInFull() const {
    return Reading() ? FMemory == Bytes(kSize) : FileSize() == kSize && ReadWholeFile(FName) == FData;
  }

  std::unique_ptr<TFile> FFile;
  TEvent FEvent;
  OVERLAPPED FOv{};
  const std::string FData = Bytes(kSize);
  std::string FMemory = std::string(kSize, '#');
};

const TRequest kRead{"Read", Op::ReadFile};
const TRequest kWrite{"Write", Op::WriteFile};

std::string RequestName(const ::testing::TestParamInfo<TRequest>& Info) { return Info.param.Name; }

// Refused at once, as Windows documents it: the start set Internal to
// STATUS_PENDING and the refusal writes nothing back, so the record reads "in
// flight" although nothing is; its event was reset and is never set again.
TEST_P(OverlappedSeam, AtOnceRefusesTheStartAndLeavesTheRecordPending) {
  FOv.Internal = 0x1234;
  FOv.InternalHigh = 0x5678;
  const OVERLAPPED Before = FOv;
  sys::ArmFault({GetParam().Call, 1, ERROR_NO_SYSTEM_RESOURCES, 0, 1, true});
  DWORD Done = 99;
  DWORD Code = 0;
  EXPECT_FALSE(Start(&Done, &Code));
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  EXPECT_EQ(Done, 0u);
  EXPECT_EQ(FOv.Internal, static_cast<ULONG_PTR>(0x103));  // STATUS_PENDING
  EXPECT_FALSE(HasOverlappedIoCompleted(&FOv));
  EXPECT_EQ(FOv.InternalHigh, Before.InternalHigh);
  EXPECT_EQ(FOv.Offset, Before.Offset);
  EXPECT_EQ(FOv.hEvent, Before.hEvent);
  EXPECT_FALSE(FEvent.Signalled());
  EXPECT_EQ(FMemory, std::string(kSize, '#'));
  EXPECT_EQ(FileSize(), Reading() ? kSize : 0u);

  // The record serves the next request: nothing of the refused one is in flight.
  const BOOL Started = Start(&Done, &Code);
  ASSERT_TRUE(Started || Code == ERROR_IO_PENDING) << Code;
  EXPECT_EQ(Wait(&Code), kSize) << Code;
  EXPECT_TRUE(RanInFull());
}

TEST_P(OverlappedSeam, FaultedRequestRunsInFullAndItsWaitFails) {
  sys::ArmFault({GetParam().Call, 1, ERROR_CRC});
  DWORD Done = 0;
  DWORD Code = 0;
  const BOOL Started = Start(&Done, &Code);
  EXPECT_FALSE(Started);
  // Pending, or (where the system completes it at once) failed with the code.
  EXPECT_TRUE(Code == ERROR_IO_PENDING || Code == ERROR_CRC) << Code;
  EXPECT_EQ(Wait(&Code), ~0u);
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_CRC));
  EXPECT_TRUE(HasOverlappedIoCompleted(&FOv));  // nothing is in flight once the failure is seen
  EXPECT_TRUE(RanInFull());
  EXPECT_EQ(Wait(&Code, FALSE), ~0u);  // asked again, the request stays failed
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_CRC));

  // The fault belonged to that one request.
  FMemory.assign(kSize, '#');
  const BOOL Again = Start(&Done, &Code);
  ASSERT_TRUE(Again || Code == ERROR_IO_PENDING) << Code;
  EXPECT_EQ(Wait(&Code), kSize) << Code;
}

TEST_P(OverlappedSeam, FaultedWaitReportsOnceTheRequestHasEnded) {
  sys::ResetCallCounts();
  sys::ArmFault({Op::GetOverlappedResult, 1, ERROR_OPERATION_ABORTED});
  DWORD Done = 0;
  DWORD Code = 0;
  const BOOL Started = Start(&Done, &Code);
  ASSERT_TRUE(Started || Code == ERROR_IO_PENDING) << Code;
  EXPECT_EQ(Wait(&Code), ~0u);
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_TRUE(HasOverlappedIoCompleted(&FOv));
  EXPECT_TRUE(RanInFull());
  EXPECT_EQ(Wait(&Code, FALSE), kSize);  // the fault was that one wait's
  EXPECT_EQ(sys::CallCount(Op::GetOverlappedResult), 2u);
}

TEST_P(OverlappedSeam, CompleteAtOnceReturnsTrueWithTheCount) {
  sys::ScopedCompleteAtOnce AtOnce;
  DWORD Done = 0;
  DWORD Code = 0;
  EXPECT_TRUE(Start(&Done, &Code)) << Code;
  EXPECT_EQ(Done, kSize);
  EXPECT_TRUE(HasOverlappedIoCompleted(&FOv));
  EXPECT_EQ(FOv.InternalHigh, kSize);
  EXPECT_TRUE(FEvent.Signalled());
  EXPECT_TRUE(RanInFull());
  EXPECT_EQ(Wait(&Code, FALSE), kSize);  // a wait after it finds the same outcome
}

// Failed inside the start: the request is over, and its record is left as
// Windows leaves any refusal, pending for good.
TEST_P(OverlappedSeam, CompleteAtOnceReportsAFaultAtTheStartAndLeavesTheRecordPending) {
  sys::ScopedCompleteAtOnce AtOnce;
  sys::ArmFault({GetParam().Call, 1, ERROR_DISK_FULL});
  DWORD Done = 99;
  DWORD Code = 0;
  EXPECT_FALSE(Start(&Done, &Code));
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Done, 0u);
  EXPECT_FALSE(HasOverlappedIoCompleted(&FOv));
  EXPECT_FALSE(FEvent.Signalled());
  EXPECT_TRUE(RanInFull());
}

INSTANTIATE_TEST_SUITE_P(Requests, OverlappedSeam, ::testing::Values(kRead, kWrite), RequestName);

class OverlappedReadSeam : public OverlappedSeam {};

// A read at the end of the file completes at once with the system's own
// outcome, not with one the hook makes up, and the record is left pending as
// for any refusal.
TEST_P(OverlappedReadSeam, CompleteAtOnceGivesTheEndOfTheFileAtTheStart) {
  sys::ScopedCompleteAtOnce AtOnce;
  DWORD Done = 99;
  DWORD Code = 0;
  EXPECT_FALSE(Start(&Done, &Code, kSize));
  EXPECT_EQ(Code, static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(Done, 0u);
  EXPECT_FALSE(HasOverlappedIoCompleted(&FOv));
}

INSTANTIATE_TEST_SUITE_P(Requests, OverlappedReadSeam, ::testing::Values(kRead), RequestName);

// A request that stays in flight until the test lets it end: an overlapped
// read on the client end of a named pipe, opened through CreateFileA so that
// the seam sees it. (A request on a file may be complete before its start
// returns, as wine's always are.)
class InFlightSeam : public TSeamTest {
 protected:
  void SetUp() override {
    std::string Name = "\\\\.\\pipe\\brimsels-seam-";
    Name += std::to_string(GetCurrentProcessId());
    FServer = CreateNamedPipeA(Name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                               nullptr);
    ASSERT_NE(FServer, INVALID_HANDLE_VALUE) << GetLastError();
    FClient = CreateFileA(Name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_TRUE(HandleIsFile(FClient)) << GetLastError();
    FOv.hEvent = FEvent.Handle();
  }
  void TearDown() override {
    if (HandleIsFile(FClient)) CloseHandle(FClient);
    if (HandleIsFile(FServer)) CloseHandle(FServer);
    TSeamTest::TearDown();
  }

  // Starts the read, which stays in flight until Feed.
  void StartRead() {
    DWORD Done = 0;
    ASSERT_FALSE(ReadFile(FClient, FMemory, sizeof FMemory, &Done, &FOv));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_FALSE(HasOverlappedIoCompleted(&FOv));
  }
  // Ends the read: the server end writes five bytes.
  void Feed() {
    DWORD Done = 0;
    WriteFile(FServer, "hello", 5, &Done, nullptr);
  }

  HANDLE FServer = INVALID_HANDLE_VALUE;  // owned
  HANDLE FClient = INVALID_HANDLE_VALUE;  // owned
  TEvent FEvent;
  OVERLAPPED FOv{};
  char FMemory[5] = {};
};

// A faulted request may be polled while it runs; its failure comes only once
// it has ended, so the memory is free when the caller sees it.
TEST_F(InFlightSeam, FaultedRequestFailsOnlyOnceItHasEnded) {
  sys::ArmFault({Op::ReadFile, 1, ERROR_CRC});
  StartRead();
  DWORD Done = 0;
  EXPECT_FALSE(GetOverlappedResult(FClient, &FOv, &Done, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  Feed();
  EXPECT_FALSE(GetOverlappedResult(FClient, &FOv, &Done, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  EXPECT_TRUE(HasOverlappedIoCompleted(&FOv));
  EXPECT_EQ(std::string(FMemory, 5), "hello");
}

TEST_F(InFlightSeam, FaultedWaitReturnsOnlyOnceTheRequestHasEnded) {
  sys::ArmFault({Op::GetOverlappedResult, 1, ERROR_OPERATION_ABORTED});
  StartRead();
  std::thread Feeder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Feed();
  });
  DWORD Done = 0;
  EXPECT_FALSE(GetOverlappedResult(FClient, &FOv, &Done, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_TRUE(HasOverlappedIoCompleted(&FOv));
  Feeder.join();
  EXPECT_EQ(std::string(FMemory, 5), "hello");
}

}  // namespace
