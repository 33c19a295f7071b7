/*
 * Stops the clock and packs a job's result: Summed compares the sums, then Timed reads the clock
 * before it copies the detail text into the outcome.
 */
#include "bench/JobOutcome.h"

#include <errno.h>

#include <cstring>

#include "bench/Clock.h"

std::string Errno(const char* What) { return std::string(What) + ": " + std::strerror(errno); }

TJobOutcome Timed(int64_t T0, bool Ok, int64_t Value, const std::string& Detail) {
  TJobOutcome R;
  R.ElapsedNs = NowNs() - T0;
  R.Ok = Ok;
  R.Value = Value;
  R.SetDetail(Detail);
  return R;
}

TJobOutcome Summed(int64_t T0, int64_t Sum, int64_t Expected) {
  const bool Ok = Sum == Expected;
  return Timed(T0, Ok, Sum, Ok ? "" : "sum " + std::to_string(Sum));
}
