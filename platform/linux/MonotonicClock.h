// The back end's clock for short waits and timings: CLOCK_MONOTONIC in
// nanoseconds, which no change of the wall clock moves.
#pragma once

#include <time.h>

#include <cstdint>

namespace Brimsels {

inline int64_t MonotonicNs() {
  timespec Ts{};
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  return int64_t{Ts.tv_sec} * 1000000000 + Ts.tv_nsec;
}

}  // namespace Brimsels
