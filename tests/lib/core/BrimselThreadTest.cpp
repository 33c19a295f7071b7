// The worker base: its calling protocol, its fixed messages, and the base
// operations on their own; transfers through a worker over memory.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/BrimselThread.h>
#include "support/BufferRig.h"
#include "support/MemoryWorker.h"

#include "EngineTestUtil.h"

using namespace Brimsels;

namespace {

class WorkerBaseTest : public testing::TestWithParam<TBrimselKind> {
 protected:
  WorkerBaseTest() { Owner.Kind = GetParam(); }

  TBrimsel Owner;
  std::unique_ptr<TBrimselThread> Worker = std::make_unique<TBrimselThread>(&Owner, 0, 1);
};

TEST_P(WorkerBaseTest, WaitWhileIdleRaisesStoped) {
  EXPECT_EQ(BrimselMessage([&] { Worker->Wait(); }), "Thread is already stoped");
}

TEST_P(WorkerBaseTest, RunWhileBusyRaisesRunningAndKeepsTheFirstTransfer) {
  Worker->Block.Used = 100;
  Worker->Run();
  const int32_t Pending = Worker->Pending;
  EXPECT_EQ(Pending, GetParam() == bkWriter ? 100 : Worker->Block.Size);
  EXPECT_EQ(BrimselMessage([&] { Worker->Run(); }), "Thread is already running");
  EXPECT_EQ(BrimselMessage([&] { Worker->TransferDirect(Worker->Block.Data, 10); }),
            "Thread is already running");
  EXPECT_EQ(Worker->Pending, Pending);
}

TEST_P(WorkerBaseTest, BaseWaitsMoveNothing) {
  Worker->Block.Used = 100;
  Worker->Run();
  if (GetParam() == bkWriter) {
    // A write that moved less than asked fails and stays pending.
    EXPECT_EQ(BrimselMessage([&] { Worker->Wait(); }), "Cannot write 100 bytes");
    EXPECT_EQ(Worker->Pending, 100);
    EXPECT_EQ(BrimselMessage([&] { Worker->Complete(); }), "Cannot write 100 bytes");
  } else {
    // A short read is the end of the data, no error.
    EXPECT_EQ(Worker->Wait(), 0);
    EXPECT_EQ(Worker->Block.Used, 0);
    EXPECT_EQ(Worker->Pending, 0);
  }
  // Destroying a worker whose completion fails raises nothing.
  Worker.reset();
}

TEST_P(WorkerBaseTest, StartOfNothingRaisesTheSizeErrorOfTheOwnersKind) {
  const std::string Verb = GetParam() == bkWriter ? "write" : "read";
  EXPECT_EQ(BrimselMessage([&] { Worker->StartWrite(Worker->Block.Data, 0); }), "Cannot " + Verb + " 0 bytes");
  EXPECT_EQ(Worker->Pending, 0);
  EXPECT_EQ(BrimselMessage([&] { Worker->StartRead(Worker->Block.Data, 0); }), "Cannot " + Verb + " 0 bytes");
  EXPECT_EQ(Worker->Pending, 0);
  Worker->Block.Used = 0;
  if (GetParam() == bkWriter) {
    EXPECT_EQ(BrimselMessage([&] { Worker->Run(); }), "Cannot write 0 bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerBaseTest, testing::Values(bkWriter, bkReader),
                         [](const testing::TestParamInfo<TBrimselKind>& Info) {
                           return std::string(KindNouns[Info.param]);
                         });

class MemoryWorkerTest : public testing::Test {
 protected:
  TMemoryWorker& NewWorker(TBrimselKind Kind) {
    Owner.Kind = Kind;
    Worker = std::make_unique<TMemoryWorker>(&Owner, Medium, 0, 1);
    return *Worker;
  }

  TMemoryMedium Medium;
  TBrimsel Owner;
  std::unique_ptr<TMemoryWorker> Worker;
};

TEST_F(MemoryWorkerTest, TransferDirectReturnsTheCountOfEitherCompletion) {
  const std::string Run = Bytes(5000);
  for (bool AtStart : {false, true}) {
    SCOPED_TRACE(AtStart ? "completed in its start" : "completed by its wait");
    TMemoryWorker& W = NewWorker(bkWriter);
    W.FinishDirectAtStart = AtStart;
    EXPECT_EQ(W.TransferDirect(const_cast<char*>(Run.data()), 5000), 5000);
    EXPECT_EQ(W.Pending, 0);
    EXPECT_EQ(Medium.Written, Run);
    Medium.Written.clear();
  }
  // The count is not checked against Size there: its caller does that.
  TMemoryWorker& W = NewWorker(bkWriter);
  Medium.FailNth(static_cast<int32_t>(Medium.Asked.size()) + 1, TFault::Short, 7);
  EXPECT_EQ(W.TransferDirect(const_cast<char*>(Run.data()), 5000), 4993);
  EXPECT_EQ(W.Pending, 0);
}

TEST_F(MemoryWorkerTest, ReaderWaitSetsUsedToTheCountRead) {
  Medium.Source = Bytes(1000);
  TMemoryWorker& W = NewWorker(bkReader);
  W.Run();
  EXPECT_EQ(W.Wait(), 1000);
  EXPECT_EQ(W.Block.Used, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(W.Block.Data), 1000), Medium.Source);
}

TEST_F(MemoryWorkerTest, DestructionCompletesOnlyATransferInFlight) {
  NewWorker(bkWriter);
  Worker.reset();
  EXPECT_TRUE(Medium.Asked.empty());

  TMemoryWorker& W = NewWorker(bkWriter);
  const std::string Content = Bytes(300);
  std::memcpy(W.Block.Data, Content.data(), 300);
  W.Block.Used = 300;
  W.Run();
  Worker.reset();  // the medium takes the bytes from the block before it is released
  EXPECT_EQ(Medium.Written, Content);
}

TEST_F(MemoryWorkerTest, ACompleteThatFailsLeavesTheTransferPending) {
  TMemoryWorker& W = NewWorker(bkWriter);
  W.Block.Used = 300;
  W.Run();
  Medium.FailNth(1, TFault::Throw);
  EXPECT_THROW(W.Complete(), EMediumFault);
  EXPECT_EQ(W.Pending, 300);
  EXPECT_THROW(W.Wait(), EMediumFault);  // the transfer failed for good
  Worker.reset();
}

// A reader's medium that reports a count outside the request: more than it
// was asked for, or a negative count (which a signed test lets through).
class TMisReportingWorker final : public TBrimselThread {
 public:
  TMisReportingWorker(TBrimsel* AOwner, int32_t ACount) : TBrimselThread(AOwner, 0, 1), Count(ACount) {}
  int32_t WaitRead() override { return Count == 0 ? Pending + 1 : Count; }
  int32_t Count;  // 0: one byte more than asked
};

TEST(WorkerReadTest, ACountBeyondTheRequestIsASizeError) {
  for (const int32_t Count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(Count);
    TBrimsel Owner;
    Owner.Kind = bkReader;
    TMisReportingWorker W(&Owner, Count);
    W.Run();
    EXPECT_EQ(BrimselMessage([&] { W.Wait(); }), "Cannot read 4096 bytes");
    EXPECT_EQ(W.Pending, 4096);
    W.Count = 4096;  // let the destructor's wait end it
  }
}

}  // namespace
