// A worker destroyed after a wait that failed while its request was still in
// flight: the request is cancelled and waited for before the record, a member
// of the worker, and the block are freed; a request that cannot be cancelled
// keeps the whole worker, which the system may still write into. The request
// that stays in flight is a read on a named pipe; its wait is broken by putting
// a handle that names nothing in the place of the record's event. (Closing
// the event would do too, but its handle value may be given to a new object
// at once, and the next wait would wait on that.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/QuarantineAllocator.h"
#include "support/Raised.h"

#include "PipeEnds.h"

using namespace Brimsels;

namespace {

class FailedWaitTeardown : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FPipe.Ready());
    FClient = FPipe.Client;
    FOwner.Kind = bkReader;
  }
  void TearDown() override {
    sys::ClearFaults();
    if (FEvent != nullptr) CloseHandle(FEvent);
  }

  // A worker whose read stays in flight and whose wait then fails: the
  // failure reaches the caller, and the request is still running.
  TWinFileBufferFThread* WorkerWithAFailedWait() {
    auto* W = new TWinFileBufferFThread(&FOwner, FClient, 0, 0);
    W->Owned = true;
    W->Run();
    EXPECT_FALSE(HasOverlappedIoCompleted(&W->Overlapped));
    FEvent = W->Overlapped.hEvent;
    W->Overlapped.hEvent = kNoObject;  // the wait has nothing left to wait on
    const TRaised Raised = Catch([&] { W->Complete(); });
    EXPECT_EQ(Raised.Class, "EOSError") << Raised;
    EXPECT_FALSE(HasOverlappedIoCompleted(&W->Overlapped));
    return W;
  }

  void Feed() { FPipe.Feed(); }

  TPipeEnds FPipe{"teardown"};
  HANDLE FClient = INVALID_HANDLE_VALUE;
  TBrimsel FOwner;
  HANDLE FEvent = nullptr;  // owned: the worker's event, taken out of its record
  // A handle value far above any that a test program's handle table reaches.
  HANDLE const kNoObject = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x3FFFFFF0));
};

// Cancelled, the read takes nothing: the bytes fed afterwards are still in the
// pipe for the next read, and nothing lands in the freed block.
TEST_F(FailedWaitTeardown, RequestIsCancelledBeforeTheWorkerGoes) {
  TQuarantineAllocator Quarantine;
  delete WorkerWithAFailedWait();
  EXPECT_EQ(Quarantine.Live(), 0);
  Feed();
  char Got[5] = {};
  OVERLAPPED Ov{};
  Ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD Count = 0;
  if (!ReadFile(FClient, Got, sizeof Got, nullptr, &Ov)) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  EXPECT_TRUE(GetOverlappedResult(FClient, &Ov, &Count, TRUE)) << GetLastError();
  CloseHandle(Ov.hEvent);
  EXPECT_EQ(std::string(Got, Count), "hello");
  EXPECT_TRUE(Quarantine.Intact()) << "the cancelled read wrote into the freed block";
}

// A request that cannot be cancelled (CancelIoEx takes the cancel, and the
// device ignores it) keeps the worker and its block: when it ends at last, it
// writes into memory that is still the worker's.
TEST_F(FailedWaitTeardown, WorkerWhoseRequestNeverEndsIsLeftToIt) {
  TQuarantineAllocator Quarantine;
  sys::ArmFault({sys::Op::CancelIo, 1, 0});
  TWinFileBufferFThread* const W = WorkerWithAFailedWait();
  uint8_t* const Data = W->Block.Data;
  const OVERLAPPED* const Record = &W->Overlapped;
  delete W;  // left to the request: neither it nor its block is freed
  EXPECT_EQ(Quarantine.Live(), 1);
  // Freed, the worker's memory would be handed out again at once.
  std::vector<char*> Same;
  for (int I = 0; I < 8; ++I) Same.push_back(new char[sizeof(TWinFileBufferFThread)]);
  for (char* P : Same) EXPECT_NE(static_cast<void*>(P), static_cast<void*>(W));
  for (char* P : Same) delete[] P;
  Feed();
  for (int Waited = 0; Waited < 5000 && !HasOverlappedIoCompleted(Record); ++Waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(HasOverlappedIoCompleted(Record));
  EXPECT_EQ(Record->InternalHigh, 5u);
  EXPECT_EQ(std::memcmp(Data, "hello", 5), 0);
}

}  // namespace
