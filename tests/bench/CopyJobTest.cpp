// The copy job's verdicts: the face's async copy against its sync copy (at
// most 1.0 times its time) and against the plain loop (at most 1.1 times),
// on the medians, beside the median of the same round's ratios.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/CopyJob.h"

namespace {

std::vector<TCopyTimes> ARun() {
  return {{"face_async", "async face", {100, 300, 200}, true},
          {"face_sync", "sync face", {250, 150, 240}, true},
          {"library", "library", {1, 1, 1}, true},
          {"plain", "plain loop", {200, 190, 180}, true}};
}

TEST(CopyVerdicts, TheAsyncFaceAgainstTheSyncFaceAndThePlainLoop) {
  std::vector<TCopyVerdict> V = JudgeCopy(ARun());
  ASSERT_EQ(V.size(), 2u);
  EXPECT_EQ(V[0].Text, "async face <= 1.00 x sync face");
  EXPECT_TRUE(V[0].Known);
  EXPECT_DOUBLE_EQ(V[0].Measured, 200.0 / 240.0);  // medians 200 and 240
  EXPECT_DOUBLE_EQ(V[0].PerRound, 200.0 / 240.0);  // rounds: 0.4, 2.0, 0.833...
  EXPECT_TRUE(V[0].Holds);
  EXPECT_EQ(V[1].Text, "async face <= 1.10 x plain loop");
  EXPECT_DOUBLE_EQ(V[1].Measured, 200.0 / 190.0);
  EXPECT_DOUBLE_EQ(V[1].PerRound, 200.0 / 180.0);  // rounds: 0.5, 1.579, 1.111
  EXPECT_TRUE(V[1].Holds);

  std::vector<TCopyTimes> Slow = ARun();
  Slow[0].Ms = {260, 260, 260};
  V = JudgeCopy(Slow);
  EXPECT_FALSE(V[0].Holds);  // 260 over 240
  EXPECT_FALSE(V[1].Holds);  // 1.37 over 1.1
}

TEST(CopyVerdicts, AFailedOrMissingContenderLeavesItsVerdictUnknown) {
  std::vector<TCopyTimes> T = ARun();
  T[3].Ok = false;  // the plain loop's copy differed once
  std::vector<TCopyVerdict> V = JudgeCopy(T);
  EXPECT_TRUE(V[0].Known);
  EXPECT_FALSE(V[1].Known);
  EXPECT_FALSE(V[1].Holds);

  T = ARun();
  T.erase(T.begin() + 1);  // no sync face (--only)
  V = JudgeCopy(T);
  EXPECT_FALSE(V[0].Known);
  EXPECT_EQ(V[0].Text, "async face <= 1.00 x face_sync");
  EXPECT_TRUE(V[1].Known);

  T = ARun();
  T[0].Ok = false;  // the subject failed
  V = JudgeCopy(T);
  EXPECT_FALSE(V[0].Known);
  EXPECT_FALSE(V[1].Known);
}

}  // namespace
