// A child's peak memory is its own: what it was forked with (the parent's
// pages) is not counted, so a parent that has grown does not make its
// children look larger, while what the job itself touches is counted.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "bench/ChildRun.h"

namespace {

constexpr int64_t kMiB = 1024;  // in KiB

// Touches every page of Bytes through volatile stores, which the compiler
// must keep (a plain fill of memory read back at once may be left out,
// allocation and all).
void TouchPages(std::vector<char>& Bytes, char Value) {
  volatile char* const P = Bytes.data();
  for (size_t I = 0; I < Bytes.size(); I += 4096) P[I] = Value;
}

TJobOutcome Nothing() {
  TJobOutcome O;
  O.Ok = true;
  return O;
}

TEST(BenchChildRun, APeakCountsWhatTheJobTouchesAndNotWhatTheParentHolds) {
  // The parent holds 16 MiB of touched memory, which every child is forked with.
  std::vector<char> ParentBytes(16 * 1024 * 1024);
  TouchPages(ParentBytes, 1);
  const TChildResult Idle = RunInChild(Nothing);
  const TChildResult Busy = RunInChild([] {
    std::vector<char> Own(8 * 1024 * 1024);
    TouchPages(Own, 2);
    TJobOutcome O;
    O.Ok = true;
    return O;
  });
  ASSERT_TRUE(Idle.Outcome.Ok);
  ASSERT_TRUE(Busy.Outcome.Ok);
  EXPECT_LT(Idle.PeakKiB, 4 * kMiB) << "the parent's 16 MiB were counted";
  // The two children's own pages of stack, heap and loader differ by a few
  // dozen KiB from run to run, so the job's 8 MiB are looked for as 7 and more.
  EXPECT_GE(Busy.PeakKiB - Idle.PeakKiB, 7 * kMiB) << "the job's own 8 MiB were not counted";
  EXPECT_LT(Busy.PeakKiB - Idle.PeakKiB, 12 * kMiB);
  EXPECT_EQ(ParentBytes[0], 1);
}

}  // namespace
