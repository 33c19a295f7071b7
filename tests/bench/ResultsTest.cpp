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
  // cached_reader 55 ms against mmap's 100 ms: 0.55, just within 0.55.
  const TTargetVerdict* Mmap = FindVerdict(Verdicts, "Using CachedFileReader <= 0.55 x mmap");
  ASSERT_NE(Mmap, nullptr);
  EXPECT_TRUE(Mmap->Known);
  EXPECT_DOUBLE_EQ(Mmap->Measured, 0.55);
  EXPECT_TRUE(Mmap->Holds);
  // The write floor is the larger of two medians; stores_floor was not run, so
  // neither the target nor the floor's check can be known.
  for (const char* Start : {"Fast CachedFileWriter <= 1.30 x the write floor",
                            "Fast CachedFileWriter >= 1.00 x the write floor",
                            "Using CachedFileReader <= 1.05 x the walk-and-parse floor"}) {
    const TTargetVerdict* V = FindVerdict(Verdicts, Start);
    ASSERT_NE(V, nullptr) << Start;
    EXPECT_FALSE(V->Known) << Start;
    EXPECT_FALSE(V->Holds) << Start;
  }
  // Targets of contenders that did not run are left out.
  EXPECT_EQ(FindVerdict(Verdicts, "Simple"), nullptr);
}

TEST(BenchTargets, AMissedRatioAMethodBelowItsFloorAndAFailedReference) {
  TRunResults Run = MakeRun();
  Run.Write.push_back(MakeContender(TJobKind::Write, TContenderRole::Floor, "stores alone", "stores_floor",
                                    {{18, 2048}, {18, 2048}, {18, 2048}}));
  Run.Write[0] = MakeContender(TJobKind::Write, TContenderRole::Library, "Fast CachedFileWriter", "fast_writer",
                               {{45, 2048}, {45, 2048}, {45, 2048}});
  std::vector<TTargetVerdict> Verdicts = JudgeTargets(Run);
  const TTargetVerdict* Target = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.30 x the write floor");
  const TTargetVerdict* Floor = FindVerdict(Verdicts, "Fast CachedFileWriter >= 1.00 x the write floor");
  ASSERT_NE(Target, nullptr);
  ASSERT_NE(Floor, nullptr);
  ASSERT_TRUE(Target->Known);
  EXPECT_DOUBLE_EQ(Target->Measured, 45.0 / 18.0);  // stores 18 ms > write 14 ms
  EXPECT_FALSE(Target->Holds);
  EXPECT_TRUE(Floor->Holds);

  // A writer faster than the floor: the target holds, the floor's check does not.
  Run.Write[0].Rounds = MakeContender(TJobKind::Write, TContenderRole::Library, "Fast CachedFileWriter",
                                      "fast_writer", {{17, 2048}, {17, 2048}, {17, 2048}}).Rounds;
  Verdicts = JudgeTargets(Run);
  Target = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.30 x the write floor");
  Floor = FindVerdict(Verdicts, "Fast CachedFileWriter >= 1.00 x the write floor");
  EXPECT_TRUE(Target->Holds);
  ASSERT_TRUE(Floor->Known);
  EXPECT_DOUBLE_EQ(Floor->Measured, 17.0 / 18.0);
  EXPECT_FALSE(Floor->Holds);

  Run.Write[2].Rounds[1].Ok = false;  // the write(2) floor failed its check once
  Verdicts = JudgeTargets(Run);
  Target = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.30 x the write floor");
  ASSERT_NE(Target, nullptr);
  EXPECT_FALSE(Target->Known);
  EXPECT_FALSE(Target->Holds);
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

// Where the machine's speed moves between rounds, the ratio of medians mixes
// rounds of both speeds; the per-round figure divides within each round, by
// the larger of the references in that round.
TEST(BenchTargets, PerRoundRatiosDivideWithinEachRound) {
  TRunResults Run = MakeRun();
  Run.Read[0].Rounds = MakeContender(TJobKind::Read, TContenderRole::Library, "Using CachedFileReader",
                                     "cached_reader", {{55, 2048}, {110, 2048}, {60, 2048}}).Rounds;
  Run.Read.push_back(MakeContender(TJobKind::Read, TContenderRole::Floor, "walk and parse", "parse_floor",
                                   {{50, 2048}, {100, 2048}, {50, 2048}}));
  Run.Write[0].Rounds = MakeContender(TJobKind::Write, TContenderRole::Library, "Fast CachedFileWriter",
                                      "fast_writer", {{30, 2048}, {30, 2048}, {30, 2048}}).Rounds;
  Run.Write[2].Rounds = MakeContender(TJobKind::Write, TContenderRole::Floor, "write(2) floor", "write_floor",
                                      {{20, 2048}, {10, 2048}, {15, 2048}}).Rounds;
  Run.Write.push_back(MakeContender(TJobKind::Write, TContenderRole::Floor, "stores alone", "stores_floor",
                                    {{10, 2048}, {20, 2048}, {10, 2048}}));
  const std::vector<TTargetVerdict> Verdicts = JudgeTargets(Run);

  const TTargetVerdict* Reader = FindVerdict(Verdicts, "Using CachedFileReader <= 1.05 x the walk-and-parse floor");
  ASSERT_NE(Reader, nullptr);
  ASSERT_TRUE(Reader->Known);
  EXPECT_DOUBLE_EQ(Reader->Measured, 60.0 / 50.0);
  EXPECT_DOUBLE_EQ(Reader->PerRound, 1.1);  // 1.1, 1.1 and 1.2
  EXPECT_FALSE(Reader->Holds);              // the verdict stays on the medians

  const TTargetVerdict* Writer = FindVerdict(Verdicts, "Fast CachedFileWriter <= 1.30 x the write floor");
  ASSERT_NE(Writer, nullptr);
  ASSERT_TRUE(Writer->Known);
  EXPECT_DOUBLE_EQ(Writer->Measured, 30.0 / 15.0);  // medians: stores 10, write 15
  EXPECT_DOUBLE_EQ(Writer->PerRound, 1.5);          // 30/20, 30/20 and 30/15

  EXPECT_DOUBLE_EQ(FindVerdict(Verdicts, "Fast CachedFileWriter: peak memory")->PerRound, 0);
}
