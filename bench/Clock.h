// The harness's clock: monotonic nanoseconds, read around a job and nothing else.
#pragma once

#include <time.h>

#include <cstdint>

inline int64_t NowNs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
}
