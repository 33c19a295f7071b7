// What the harness computes from the rounds: medians, the spread, peak memory
// over the baseline, and the target verdicts built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/Targets.h"
#include "bench/BenchFixtures.h"

TEST(BenchMedian, OfOddEvenAndNoValues) {
  const struct {
    std::vector<double> Values;
    double Median;
  } Cases[] = {
      {{}, 0},
      {{7}, 7},
      {{9, 1, 5}, 5},           // sorted first
      {{4, 1, 3, 2}, 2.5},      // the mean of the middle two
      {{5, 5, 1, 100, 5}, 5},   // an outlier does not move it
  };
  for (const auto& C : Cases) EXPECT_DOUBLE_EQ(Median(C.Values), C.Median) << ::testing::PrintToString(C.Values);
}

TEST(BenchContenderResults, SpreadPeakAndChecksOverTheRounds) {
  const TRunResults Run = MakeRun();
  const TContenderResults& Fast = Run.Write[0];
  EXPECT_DOUBLE_EQ(Fast.MedianMs(), 20);
  EXPECT_DOUBLE_EQ(Fast.MinMs(), 10);
  EXPECT_DOUBLE_EQ(Fast.MaxMs(), 30);
  EXPECT_EQ(Fast.PeakKiB(), 3072);  // the largest of the rounds, not the last
  EXPECT_EQ(Run.PeakOverBaselineKiB(Fast), 1024);
  EXPECT_TRUE(Fast.AllOk());

  TContenderResults Failed = MakeContender(TJobKind::Read, TContenderRole::Peer, "x", "x",
                                           {{1, 1}, {2, 1, false, "sum 3"}, {3, 1}});
  EXPECT_FALSE(Failed.AllOk());
  EXPECT_DOUBLE_EQ(Failed.MedianMs(), 2);  // a failed round still has its time
  EXPECT_FALSE(MakeContender(TJobKind::Read, TContenderRole::Peer, "y", "y", {}).AllOk());  // no rounds, no pass
  EXPECT_EQ(Run.Find("mmap"), &Run.Read[1]);
  EXPECT_EQ(Run.Find("nothing"), nullptr);
}

namespace {
const TTargetVerdict* FindVerdict(const std::vector<TTargetVerdict>& Verdicts, const std::string& Start) {
  for (const TTargetVerdict& V : Verdicts)
    if (V.Text.rfind(Start, 0) == 0) return &V;
  return nullptr;
}
}  // namespace

TEST(BenchTargets, RatiosOfMediansAgainstTheirReference) {
  const std::vector<TTargetVerdict> Verdicts = JudgeTargets(MakeRun());
  // fast_writer 20 ms against stdio's median 200 ms: 0.10, within 0.15.
  const TTargetVerdict* Stdio = FindVerdict(Verdicts, "Fast CachedFileWriter <= 0.15 x stdio");
  ASSERT_NE(Stdio, nullptr);
  EXPECT_TRUE(Stdio->Known);
  EXPECT_DOUBLE_EQ(Stdio->Measured, 0.1);
  EXPECT_TRUE(Stdio->Holds);
  // The write floor is the larger of two medians; stores_floor was not run, so
  // the verdict cannot be known.
  const TTargetVerdict* Floor = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.50 x the write floor");
  ASSERT_NE(Floor, nullptr);
  EXPECT_FALSE(Floor->Known);
  // cached_reader 55 ms against mmap's 100 ms: 0.55, within 0.8.
  const TTargetVerdict* Mmap = FindVerdict(Verdicts, "Using CachedFileReader <= 0.80 x mmap");
  ASSERT_NE(Mmap, nullptr);
  EXPECT_DOUBLE_EQ(Mmap->Measured, 0.55);
  EXPECT_TRUE(Mmap->Holds);
  // Targets of contenders that did not run are left out.
  EXPECT_EQ(FindVerdict(Verdicts, "Simple"), nullptr);
}

TEST(BenchTargets, AMissedRatioAFailedReferenceAndTheLargerOfTwoReferences) {
  TRunResults Run = MakeRun();
  Run.Write.push_back(MakeContender(TJobKind::Write, TContenderRole::Floor, "stores alone", "stores_floor",
                                    {{18, 2048}, {18, 2048}, {18, 2048}}));
  Run.Write[0] = MakeContender(TJobKind::Write, TContenderRole::Library, "Fast CachedFileWriter", "fast_writer",
                               {{45, 2048}, {45, 2048}, {45, 2048}});
  std::vector<TTargetVerdict> Verdicts = JudgeTargets(Run);
  const TTargetVerdict* Floor = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.50 x the write floor");
  ASSERT_NE(Floor, nullptr);
  ASSERT_TRUE(Floor->Known);
  EXPECT_DOUBLE_EQ(Floor->Measured, 45.0 / 18.0);  // stores 18 ms > write 14 ms
  EXPECT_FALSE(Floor->Holds);

  Run.Write[1].Rounds[1].Ok = false;  // stdio failed its check once
  Verdicts = JudgeTargets(Run);
  const TTargetVerdict* Stdio = FindVerdict(Verdicts, "Fast CachedFileWriter <= 0.15 x stdio");
  ASSERT_NE(Stdio, nullptr);
  EXPECT_FALSE(Stdio->Known);
  EXPECT_FALSE(Stdio->Holds);
}

TEST(BenchTargets, PeakMemoryOfTheLibraryMethodsOverTheBaseline) {
  const std::vector<TTargetVerdict> Verdicts = JudgeTargets(MakeRun());
  const TTargetVerdict* Writer = FindVerdict(Verdicts, "Fast CachedFileWriter: peak memory");
  const TTargetVerdict* Reader = FindVerdict(Verdicts, "Using CachedFileReader: peak memory");
  ASSERT_NE(Writer, nullptr);
  ASSERT_NE(Reader, nullptr);
  EXPECT_DOUBLE_EQ(Writer->Measured, 1.0);  // 3072 - 2048 KiB
  EXPECT_TRUE(Writer->Holds);
  EXPECT_DOUBLE_EQ(Reader->Measured, 6.0);  // 8192 - 2048 KiB: its worst round counts
  EXPECT_FALSE(Reader->Holds);
  EXPECT_EQ(FindVerdict(Verdicts, "mmap + from_chars: peak"), nullptr);  // peers have no memory target
}
