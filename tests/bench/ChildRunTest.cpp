// A child's peak memory is its own: what it was forked with (the parent's
// pages) is not counted, so a parent that has grown does not make its
// children look larger, while what the job itself touches is counted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bench/ChildRun.h"

namespace {

constexpr int64_t kMiB = 1024;  // in KiB

TJobOutcome Nothing() {
  TJobOutcome O;
  O.Ok = true;
  return O;
}

TEST(BenchChildRun, APeakCountsWhatTheJobTouchesAndNotWhatTheParentHolds) {
  // The parent holds 16 MiB of touched memory, which every child is forked with.
  std::vector<char> ParentBytes(16 * 1024 * 1024);
  std::memset(ParentBytes.data(), 1, ParentBytes.size());
  const TChildResult Idle = RunInChild(Nothing);
  const TChildResult Busy = RunInChild([] {
    std::vector<char> Own(8 * 1024 * 1024);
    std::memset(Own.data(), 2, Own.size());
    TJobOutcome O;
    O.Ok = Own[Own.size() - 1] == 2;
    return O;
  });
  ASSERT_TRUE(Idle.Outcome.Ok);
  ASSERT_TRUE(Busy.Outcome.Ok);
  EXPECT_LT(Idle.PeakKiB, 4 * kMiB) << "the parent's 16 MiB were counted";
  EXPECT_GE(Busy.PeakKiB - Idle.PeakKiB, 8 * kMiB) << "the job's own 8 MiB were not counted";
  EXPECT_LT(Busy.PeakKiB - Idle.PeakKiB, 12 * kMiB);
  EXPECT_EQ(ParentBytes[0], 1);
}

}  // namespace
