// The writer's flush on both media: full blocks, the overflow carry, the
// final partly filled block, the counts and the event, and the exchange of
// blocks with a worker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include "support/BufferRig.h"

#include "EngineTestUtil.h"

using namespace Brimsels;

namespace {

constexpr int32_t Pages = 2;
constexpr int32_t S = Pages * PageSize;  // the block size of these tests

class WriterFlushTest : public testing::TestWithParam<TMedia> {
 protected:
  WriterFlushTest() {
    Rig.PrepareWriter(Pages);
    Counter.Attach(B, Rig.Medium.Asked);
  }

  TFlushCounter Counter;  // first: the rig's teardown may still fire the event
  TBufferRig Rig{GetParam()};
  TMediumBuffer& B = Rig.Buffer;
};

TEST_P(WriterFlushTest, PrepareGivesAnEmptyBlock) {
  EXPECT_EQ(B.Cursor, B.Block.Data);
  EXPECT_EQ(B.Remaining, S);
  EXPECT_EQ(B.FlushCount, 0);
  EXPECT_FALSE(B.Finishing);
  EXPECT_EQ(B.Kind, bkWriter);
}

TEST_P(WriterFlushTest, FullBlocksAndOverflowReachTheMediumInOrder) {
  struct TCase {
    const char* Name;
    int32_t Stored;  // bytes stored at the cursor before the flush; beyond S is overflow
  };
  const TCase Cases[] = {{"exactly full", S}, {"3 bytes over", S + 3}, {"4096 bytes over", S + 4096}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBufferRig R(GetParam());
    R.PrepareWriter(Pages);
    const std::string First = Bytes(static_cast<size_t>(C.Stored), 1);
    R.Store(First);
    R.Buffer.Flush();
    const int32_t Over = C.Stored - S;
    EXPECT_FALSE(R.Buffer.Finishing);
    EXPECT_EQ(R.Buffer.FlushCount, 1);
    EXPECT_EQ(R.Buffer.Cursor, R.Buffer.Block.Data + Over);
    EXPECT_EQ(R.Buffer.Remaining, S - Over);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(R.Buffer.Block.Data), static_cast<size_t>(Over)),
              First.substr(S));
    // The next block begins with the overflow.
    const std::string Second = Bytes(static_cast<size_t>(R.Buffer.Remaining), 2);
    R.Store(Second);
    R.Buffer.Flush();
    R.Store("end");
    R.Buffer.Done();
    EXPECT_EQ(R.Medium.Asked, (std::vector<int32_t>{S, S, 3}));
    EXPECT_EQ(R.Medium.Written, First + Second + "end");
  }
}

TEST_P(WriterFlushTest, APartlyFilledBlockIsTheLast) {
  const std::string Part = Bytes(S - 10);
  Rig.Store(Part);
  B.Flush();
  EXPECT_TRUE(B.Finishing);
  EXPECT_EQ(B.Remaining, 0);  // no room: a cursor store would be lost
  EXPECT_EQ(B.Cursor, B.Block.Data + B.Block.Size);
  EXPECT_EQ(B.FlushCount, 1);
  EXPECT_EQ(BrimselMessage([&] { B.Flush(); }), "Cannot flush, because writer is already finishing");
  EXPECT_EQ(B.FlushCount, 1);  // a refused flush counts nothing
  EXPECT_EQ(Counter.Calls, 1);
  B.Done();  // no further flush
  EXPECT_EQ(Rig.Medium.Asked, std::vector<int32_t>{S - 10});
  EXPECT_EQ(Rig.Medium.Written, Part);
}

TEST_P(WriterFlushTest, AnEmptyFinalFlushTransfersNothingButCounts) {
  Rig.Store(Bytes(S));
  B.Flush();
  uint8_t* const Cursor = B.Cursor;
  B.Flush();  // nothing stored since
  EXPECT_TRUE(B.Finishing);
  EXPECT_EQ(B.Remaining, 0);
  EXPECT_EQ(B.Cursor, Cursor);
  EXPECT_EQ(B.FlushCount, 2);
  EXPECT_EQ(Counter.Calls, 2);
  B.Done();
  EXPECT_EQ(Rig.Medium.Asked, std::vector<int32_t>{S});
}

TEST_P(WriterFlushTest, DoneWritesThePartlyFilledBlock) {
  Rig.Store("abc");
  B.Done();
  EXPECT_EQ(Rig.Medium.Written, "abc");
  EXPECT_EQ(Counter.Calls, 1);  // the final flush fires the event too
  EXPECT_EQ(B.Block.Origin, nullptr);
}

TEST_P(WriterFlushTest, OnFlushComesAfterTheTransferWithTheBuffer) {
  struct TSeen {
    TBufferRig* Rig;
    TBrimsel* Sender = nullptr;
    size_t Transfers = 0;  // passed on to the callback, or started on the worker
  } Seen{&Rig};
  B.OnFlush = {[](void* Self, TBrimsel* Sender) {
                 auto* X = static_cast<TSeen*>(Self);
                 X->Sender = Sender;
                 X->Transfers = X->Rig->Worker ? X->Rig->Worker->Calls.size() : X->Rig->Medium.Asked.size();
               },
               &Seen};
  Rig.Store(Bytes(S));
  B.Flush();
  EXPECT_EQ(Seen.Sender, &B);
  EXPECT_EQ(Seen.Transfers, 1u);
  B.OnFlush = {};  // Seen goes before the rig's final flush
}

TEST_P(WriterFlushTest, AShortWriteRaisesTheSizeError) {
  Rig.Medium.FailNth(1, TFault::Short);
  Rig.Store(Bytes(S));
  if (GetParam() == TMedia::Worker) {
    // The worker's write fails when the next flush waits for it.
    B.Flush();
    Rig.Store(Bytes(S));
  }
  EXPECT_EQ(BrimselMessage([&] { B.Flush(); }), "Cannot write 8192 bytes");
  // A failed flush has counted itself, fired no event and left the cursor
  // fields alone.
  const int32_t Flushes = GetParam() == TMedia::Worker ? 2 : 1;
  EXPECT_EQ(B.FlushCount, Flushes);
  EXPECT_EQ(Counter.Calls, Flushes - 1);
  EXPECT_EQ(B.Remaining, 0);
  EXPECT_EQ(B.Cursor, B.Block.Data + S);
}

BRIMSELS_ON_BOTH_MEDIA(WriterFlushTest);

// With a worker: the block just filled goes to the medium and the worker's
// idle block comes back, with no copy of a data area, and the engine never
// touches the block in flight (its data area is inaccessible until the wait).
TEST(AsyncWriterTest, FlushesExchangeBlocksAndWaitOnlyWhenTheBlockIsNeeded) {
  TBufferRig Rig(TMedia::Worker);
  Rig.PrepareWriter(Pages);
  TMemoryWorker& W = *Rig.Worker;
  uint8_t* const A = Rig.Buffer.Block.Data;
  uint8_t* const B = W.Block.Data;
  std::string All;
  for (int I = 0; I < 4; ++I) {
    const std::string Run = Bytes(S + 5, I);
    Rig.Store(I == 0 ? Run : Run.substr(5));
    All += I == 0 ? Run : Run.substr(5);
    Rig.Buffer.Flush();
  }
  // The first flush starts without waiting; every later one waits first.
  using C = TWorkerCall;
  ASSERT_EQ(W.Calls.size(), 7u);
  EXPECT_EQ(W.Calls[0].Op, C::Start);
  for (size_t I = 1; I < 7; I += 2) {
    EXPECT_EQ(W.Calls[I].Op, C::Wait);
    EXPECT_EQ(W.Calls[I].Size, S);
    EXPECT_EQ(W.Calls[I + 1].Op, C::Start);
  }
  for (size_t I = 0; I < 7; I += 2) {
    EXPECT_TRUE(W.Calls[I].InBlock);
    EXPECT_EQ(W.Calls[I].Data, I % 4 == 0 ? A : B);  // the two blocks take turns
  }
  EXPECT_EQ(Rig.Medium.Written.size(), 3u * S);  // the fourth block is still in flight
  Rig.Buffer.Done();  // returns after the last write has completed
  EXPECT_EQ(Rig.Medium.Written, All);
}

TEST(AsyncWriterDeathTest, TheGuardCatchesATouchOfTheBlockInFlight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TBufferRig Rig(TMedia::Worker);
        Rig.PrepareWriter(Pages);
        Rig.Store(Bytes(S));
        Rig.Buffer.Flush();
        *static_cast<volatile uint8_t*>(Rig.Worker->Block.Data) = 1;
      },
      "");
}

}  // namespace
