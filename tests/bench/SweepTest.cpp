// What the sweep computes from its rounds: the sizes it runs and how a
// library method's cost per byte grows from 100 MiB to the largest size.
#include <gtest/gtest.h>

#include <vector>

#include "bench/Sweep.h"

TEST(BenchSweep, SizesUpToTheLargestAsked) {
  EXPECT_EQ(SweepSizes(4096), (std::vector<int32_t>{1, 4, 16, 64, 100, 256, 1024, 4096}));
  EXPECT_EQ(SweepSizes(100), (std::vector<int32_t>{1, 4, 16, 64, 100}));
  EXPECT_EQ(SweepSizes(3), (std::vector<int32_t>{1}));
}

TEST(BenchSweep, CostGrowthIsPerByteAndNeedsBothEnds) {
  const auto Point = [](const char* Key, int32_t MiB, int64_t Bytes, std::vector<double> Ms, bool Ok = true) {
    return TSweepPoint{Key, Key, false, true, MiB, Bytes, Ms, 0, Ok};
  };
  std::vector<TSweepPoint> Points = {
      Point("w", 1, 1000, {1, 1, 1}),
      Point("w", 100, 100000, {50, 40, 45}),        // median 45 for 100,000 bytes
      Point("w", 4096, 4000000, {1980, 1900, 2000}),  // median 1980 for 40 times the bytes
      Point("r", 100, 100000, {10}),
      Point("r", 4096, 4000000, {400}, false),  // failed its check: no growth can be told
  };
  EXPECT_DOUBLE_EQ(CostGrowth(Points, "w"), (1980.0 / 4000000) / (45.0 / 100000));
  EXPECT_DOUBLE_EQ(CostGrowth(Points, "r"), 0);
  EXPECT_DOUBLE_EQ(CostGrowth(Points, "none"), 0);
  EXPECT_NEAR(Points[2].MiBPerSecond(), 4000000.0 / 1048576 / 1.98, 1e-9);
}
