// The reader on both media: the first read in Prepare, the end of the data,
// the unread tail carried in front of the next block (growing the lead when
// it is longer than a block), and the read-ahead of a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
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

std::string Unread(const TBrimsel& B) {
  return std::string(reinterpret_cast<const char*>(B.Cursor), static_cast<size_t>(B.Remaining));
}

class ReaderFlushTest : public testing::TestWithParam<TMedia> {
 protected:
  TBufferRig Rig{GetParam()};
  TMediumBuffer& B = Rig.Buffer;
};

TEST_P(ReaderFlushTest, AnEmptyMediumFinishesInPrepare) {
  Rig.PrepareReader(Pages, "");
  EXPECT_TRUE(B.Finishing);
  EXPECT_EQ(B.Remaining, 0);
  EXPECT_EQ(B.FlushCount, 1);
  EXPECT_EQ(BrimselMessage([&] { B.Flush(); }), "Cannot flush, because reader is already finishing");
  EXPECT_EQ(B.FlushCount, 1);
}

TEST_P(ReaderFlushTest, TwoWholeBlocksThenTheCarriedBytesAlone) {
  const std::string Source = Bytes(2 * S);
  Rig.PrepareReader(Pages, Source);
  EXPECT_FALSE(B.Finishing);
  EXPECT_EQ(Unread(B), Source.substr(0, S));
  Rig.Take(S);
  B.Flush();
  EXPECT_FALSE(B.Finishing);
  EXPECT_EQ(Unread(B), Source.substr(S));
  Rig.Take(S - 7);
  B.Flush();  // reads nothing more
  EXPECT_TRUE(B.Finishing);
  EXPECT_EQ(Unread(B), Source.substr(2 * S - 7));
  EXPECT_EQ(B.FlushCount, 3);
}

TEST_P(ReaderFlushTest, TheUnreadTailStandsRightInFrontOfTheNewData) {
  struct TCase {
    const char* Name;
    int32_t Left;     // Remaining at the flush
    int32_t Carried;  // bytes carried
  };
  const TCase Cases[] = {{"5 left", 5, 5}, {"none left", 0, 0}, {"overshot by 3", -3, 0}, {"4096 left", 4096, 4096}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBufferRig R(GetParam());
    const std::string Source = Bytes(2 * S + 100);
    R.PrepareReader(Pages, Source);
    R.Buffer.Cursor += S - C.Left;
    R.Buffer.Remaining = C.Left;
    R.Buffer.Flush();
    EXPECT_EQ(R.Buffer.Cursor + C.Carried, R.Buffer.Block.Data);
    EXPECT_EQ(R.Buffer.Remaining, C.Carried + S);
    EXPECT_EQ(Unread(R.Buffer), Source.substr(S - C.Carried, C.Carried + S));
    // The byte in front of the cursor is the buffer's own (the read benchmark
    // writes a length byte there).
    R.Buffer.Cursor[-1] = 0;
  }
}

TEST_P(ReaderFlushTest, AnUnreadRunLongerThanABlockGrowsTheLead) {
  const std::string Source = Bytes(3 * S + S / 2);
  Rig.PrepareReader(Pages, Source);
  for (int32_t Blocks = 2; Blocks <= 4; ++Blocks) {
    SCOPED_TRACE(Blocks);
    B.Flush();  // nothing consumed
    const size_t Held = std::min<size_t>(static_cast<size_t>(Blocks) * S, Source.size());
    EXPECT_EQ(Unread(B), Source.substr(0, Held));
    EXPECT_GT(B.Block.Lead, B.Remaining - B.Block.Used);
    EXPECT_EQ(B.Block.Size, S);
    B.Cursor[-1] = 0;
  }
  EXPECT_TRUE(B.Finishing);
}

TEST_P(ReaderFlushTest, OnFlushFiresForEveryFlushButTheFirstRead) {
  Rig.PrepareReader(Pages, Bytes(3 * S));
  TFlushCounter Counter;
  Counter.Attach(B, Rig.Medium.Asked);
  for (int I = 0; I < 3; ++I) B.Flush();
  EXPECT_EQ(Counter.Calls, 3);
  EXPECT_EQ(B.FlushCount, 4);
  EXPECT_THROW(B.Flush(), EBrimsel);
  EXPECT_EQ(Counter.Calls, 3);
  B.OnFlush = {};
}

// Lines of every length, some longer than a block, each seen whole and in
// place, with the cursor walked the way a parser walks it.
TEST_P(ReaderFlushTest, ALineWalkSeesEveryLineWhole) {
  std::mt19937 Random(7);
  std::vector<std::string> Lines;
  std::string Source;
  while (Source.size() < 12u * S) {
    const size_t Length = Random() % 8 == 0 ? Random() % (2 * S) : Random() % 80;
    std::string Line = Bytes(Length, static_cast<uint32_t>(Lines.size()));
    for (char& Ch : Line)
      if (Ch == '\n') Ch = 'n';
    Line += "\r\n";
    Lines.push_back(Line);
    Source += Line;
  }
  Rig.PrepareReader(Pages, Source);
  size_t Next = 0;
  for (;;) {
    const auto* End = static_cast<const uint8_t*>(std::memchr(B.Cursor, '\n', static_cast<size_t>(B.Remaining)));
    if (End == nullptr) {
      if (B.Finishing) break;
      B.Flush();
      B.Cursor[-1] = 0;
      continue;
    }
    const int32_t Length = static_cast<int32_t>(End + 1 - B.Cursor);
    ASSERT_LT(Next, Lines.size());
    ASSERT_EQ(Rig.Take(Length), Lines[Next]) << "line " << Next;
    ++Next;
  }
  EXPECT_EQ(Next, Lines.size());
  EXPECT_EQ(B.Remaining, 0);
}

TEST_P(ReaderFlushTest, AFailedFirstReadReleasesTheBlock) {
  Rig.Medium.FailNth(1, TFault::Throw);
  EXPECT_THROW(Rig.PrepareReader(Pages, Bytes(S)), EMediumFault);
  EXPECT_EQ(B.Block.Origin, nullptr);
}

BRIMSELS_ON_BOTH_MEDIA(ReaderFlushTest);

// Media that report a count outside the request: more than was asked, or a
// negative count, which read as unsigned would pass for a huge one and read
// as signed would slip under a plain "more than asked" test.
int32_t OverReporting(TBrimsel*, void*, int32_t Size) { return Size + 1; }
int32_t MinusOne(TBrimsel*, void*, int32_t) { return -1; }
int32_t MostNegative(TBrimsel*, void*, int32_t) { return INT32_MIN; }
int32_t FirstWholeThenMinusOne(TBrimsel* Sender, void*, int32_t Size) {
  return Sender->FlushCount == 1 ? Size : -1;
}

TEST(ReaderCallbackTest, ACountOutsideTheRequestIsASizeErrorAndTheBlockGoes) {
  const struct {
    const char* Name;
    TBrimselCallback Callback;
  } Cases[] = {{"one byte too many", OverReporting}, {"minus one", MinusOne}, {"most negative", MostNegative}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBrimsel B;
    EXPECT_EQ(BrimselMessage([&] { B.PrepareReader(Pages, C.Callback, nullptr); }), "Cannot read 8192 bytes");
    EXPECT_EQ(B.Block.Origin, nullptr);
  }
}

TEST(ReaderCallbackTest, ANegativeCountAtALaterFlushLeavesTheHeldBytesAndDoneFreesTheBlock) {
  TBrimsel B;
  B.PrepareReader(Pages, FirstWholeThenMinusOne, nullptr);
  ASSERT_EQ(B.Remaining, S);
  EXPECT_EQ(BrimselMessage([&] { B.Flush(); }), "Cannot read 8192 bytes");
  EXPECT_FALSE(B.Finishing);
  B.Done();
  EXPECT_EQ(B.Block.Origin, nullptr);
}

TEST(AsyncReaderTest, ReadsOneBlockAheadUntilTheShortBlock) {
  TBufferRig Rig(TMedia::Worker);
  Rig.PrepareReader(Pages, Bytes(2 * S + 10));
  using C = TWorkerCall;
  const std::vector<TWorkerCall>& Calls = Rig.Worker->Calls;
  // Prepare read the first block and has the second in flight.
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_TRUE(Calls[0].Op == C::Start && Calls[1].Op == C::Wait && Calls[2].Op == C::Start);
  EXPECT_EQ(Rig.Worker->Pending, S);
  Rig.Buffer.Flush();
  Rig.Buffer.Flush();  // the short block: no read after it
  EXPECT_TRUE(Rig.Buffer.Finishing);
  ASSERT_EQ(Calls.size(), 6u);
  EXPECT_EQ(Calls[5].Op, C::Wait);
  EXPECT_EQ(Calls[5].Size, 10);
  EXPECT_EQ(Rig.Worker->Pending, 0);
  for (const TWorkerCall& Call : Calls) EXPECT_TRUE(Call.InBlock);
}

TEST(AsyncReaderTest, DoneCompletesTheReadAheadBeforeReleasingItsBlock) {
  TBufferRig Rig(TMedia::Worker);
  Rig.PrepareReader(Pages, Bytes(3 * S));
  EXPECT_EQ(Rig.Medium.Asked.size(), 1u);
  Rig.Buffer.Done();
  EXPECT_EQ(Rig.Medium.Asked.size(), 2u);
}

}  // namespace
