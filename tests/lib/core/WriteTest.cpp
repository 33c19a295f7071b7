// Write on both media: the short copy, the top-up of a block, whole blocks
// passed straight through, the counts and the event, and the order in which
// the bytes reach the medium.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include "support/BufferRig.h"

#include "EngineTestUtil.h"

using namespace Brimsels;

namespace {

constexpr int32_t Pages = 2;
constexpr int32_t S = Pages * PageSize;  // the block size of these tests

class WriteTest : public testing::TestWithParam<TMedia> {};

TEST_P(WriteTest, RunsOfEveryLengthCountTheirFlushes) {
  struct TCase {
    const char* Name;
    int32_t Before;      // bytes stored at the cursor first
    bool FlushFirst;     // and flushed (Before is then S)
    int32_t Size;        // the run written
    int32_t FlushCount;  // afterwards
    int32_t Events;
    int32_t Remaining;
    std::vector<int32_t> Transfers;  // what the medium was asked, Done's final flush included
  };
  const TCase Cases[] = {
      {"nothing, with room", 100, false, 0, 0, 0, S - 100, {100}},
      {"nothing, on a full block", S, false, 0, 1, 1, S, {S}},
      {"exactly the room", 100, false, S - 100, 1, 1, S, {S}},
      {"one more than the room", 100, false, S - 99, 1, 1, S - 1, {S, 1}},
      {"a fresh writer, exactly a block", 0, false, S, 1, 1, S, {S}},
      {"a fresh writer, a block and 1", 0, false, S + 1, 1, 1, S - 1, {S, 1}},
      {"a fresh writer, 3 blocks and 5", 0, false, 3 * S + 5, 3, 2, S - 5, {S, 2 * S, 5}},
      {"an empty block after a flush, 2 blocks", S, true, 2 * S, 3, 2, S, {S, 2 * S}},
      {"a partly filled block, 3 blocks", 100, false, 3 * S, 3, 2, S - 100, {S, 2 * S, 100}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFlushCounter Counter;
    TBufferRig Rig(GetParam());
    Rig.PrepareWriter(Pages);
    Counter.Attach(Rig.Buffer, Rig.Medium.Asked);
    const std::string Stored = Bytes(static_cast<size_t>(C.Before), 1);
    const std::string Run = Bytes(static_cast<size_t>(C.Size), 2);
    Rig.Store(Stored);
    if (C.FlushFirst) Rig.Buffer.Flush();
    Rig.Buffer.Write(Run.data(), C.Size);
    EXPECT_EQ(Rig.Buffer.FlushCount, C.FlushCount);
    EXPECT_EQ(Counter.Calls, C.Events);
    EXPECT_EQ(Rig.Buffer.Remaining, C.Remaining);
    EXPECT_EQ(Rig.Buffer.Cursor + Rig.Buffer.Remaining, Rig.Buffer.Block.Data + S);
    EXPECT_FALSE(Rig.Buffer.Finishing);
    Rig.Buffer.OnFlush = {};
    Rig.Buffer.Done();
    EXPECT_EQ(Rig.Medium.Asked, C.Transfers);
    EXPECT_EQ(Rig.Medium.Written, Stored + Run);
  }
}

TEST_P(WriteTest, AFinishedWriterRefusesEveryRun) {
  TBufferRig Rig(GetParam());
  Rig.PrepareWriter(Pages);
  Rig.Store("abc");
  Rig.Buffer.Flush();
  const std::string Run = Bytes(S + 1);
  for (int32_t Size : {0, 1, S + 1}) {
    SCOPED_TRACE(Size);
    EXPECT_EQ(BrimselMessage([&] { Rig.Buffer.Write(Run.data(), Size); }),
              "Cannot write data, because writer is already finishing");
  }
  Rig.Buffer.Done();
  EXPECT_EQ(Rig.Medium.Written, "abc");
}

TEST_P(WriteTest, AShortPassThroughRaisesTheSizeErrorOfTheWholeRun) {
  TFlushCounter Counter;
  TBufferRig Rig(GetParam());
  Rig.PrepareWriter(Pages);
  Counter.Attach(Rig.Buffer, Rig.Medium.Asked);
  Rig.Medium.FailNth(2, TFault::Short, 100);  // call 1 is the top-up block
  const std::string Run = Bytes(3 * S + 5);
  EXPECT_EQ(BrimselMessage([&] { Rig.Buffer.Write(Run.data(), 3 * S + 5); }), "Cannot write 16384 bytes");
  EXPECT_EQ(Rig.Buffer.FlushCount, 1);  // the top-up flush only
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_EQ(Rig.Buffer.Cursor, Rig.Buffer.Block.Data);  // the rest was not copied
  EXPECT_EQ(Rig.Buffer.Remaining, S);
  Rig.Buffer.OnFlush = {};
}

TEST_P(WriteTest, CursorStoresPastTheEndAreFlushedBeforeARun) {
  TBufferRig Rig(GetParam());
  Rig.PrepareWriter(Pages);
  const std::string Stored = Bytes(S + 3);
  Rig.Store(Stored);  // and no flush, against the rule
  Rig.Buffer.Write("xy", 2);
  EXPECT_EQ(Rig.Buffer.FlushCount, 1);
  EXPECT_EQ(Rig.Buffer.Remaining, S - 5);
  Rig.Buffer.Done();
  EXPECT_EQ(Rig.Medium.Written, Stored + "xy");
}

// Runs of random lengths, short and long, mixed with cursor stores that run
// past the end of the block, reach the medium whole and in order, and every
// transfer but the last covers whole blocks.
TEST_P(WriteTest, AMixedStreamArrivesWholeAndInOrder) {
  TBufferRig Rig(GetParam());
  Rig.PrepareWriter(Pages);
  std::mt19937 Random(42);
  std::string All;
  for (int I = 0; I < 400; ++I) {
    const uint32_t Pick = Random() % 10;
    if (Pick < 2) {
      // Cursor work: a few fixed-width stores, up to 4096 bytes past the end.
      while (Rig.Buffer.Remaining > 0) {
        const std::string Piece = Bytes(Random() % 4097, I);
        if (static_cast<int32_t>(Piece.size()) > Rig.Buffer.Remaining + PageSize) break;
        Rig.Store(Piece);
        All += Piece;
        if (Random() % 3 == 0) break;
      }
      if (Rig.Buffer.Remaining <= 0) Rig.Buffer.Flush();
      continue;
    }
    const int32_t Size = Pick < 8 ? static_cast<int32_t>(Random() % 300)
                                  : static_cast<int32_t>(Random() % (3 * S + 1));
    const std::string Run = Bytes(static_cast<size_t>(Size), I + 1000);
    Rig.Buffer.Write(Run.data(), Size);
    All += Run;
  }
  Rig.Buffer.Done();
  EXPECT_EQ(Rig.Medium.Written.size(), All.size());
  EXPECT_TRUE(Rig.Medium.Written == All);
  for (size_t I = 0; I + 1 < Rig.Medium.Asked.size(); ++I) EXPECT_EQ(Rig.Medium.Asked[I] % S, 0) << I;
}

BRIMSELS_ON_BOTH_MEDIA(WriteTest);

TEST(AsyncWriteTest, APassThroughWaitsForTheBlockInFlightFirst) {
  TBufferRig Rig(TMedia::Worker);
  Rig.PrepareWriter(Pages);
  const std::string Run = Bytes(3 * S);
  Rig.Buffer.Write(Run.data(), 3 * S);
  using C = TWorkerCall;
  const std::vector<TWorkerCall>& Calls = Rig.Worker->Calls;
  ASSERT_EQ(Calls.size(), 4u);
  EXPECT_TRUE(Calls[0].Op == C::Start && Calls[0].InBlock);
  EXPECT_EQ(Calls[1].Op, C::Wait);
  EXPECT_TRUE(Calls[2].Op == C::Start && !Calls[2].InBlock && Calls[2].Size == 2 * S);
  EXPECT_EQ(Calls[2].Data, Run.data() + S);  // straight from the caller's memory
  EXPECT_EQ(Calls[3].Op, C::Wait);
  EXPECT_EQ(Rig.Worker->Pending, 0);  // idle after the pass-through
  // A flush and another long run after it work although nothing is in flight.
  Rig.Store(Bytes(S));
  Rig.Buffer.Flush();
  Rig.Buffer.Write(Run.data(), 3 * S);
  Rig.Buffer.Done();
  EXPECT_EQ(Rig.Medium.Written, Run + Bytes(S) + Run);
}

}  // namespace
