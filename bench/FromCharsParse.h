// The mmap + std::from_chars peer's parse, shared by the read job and the
// size sweep so that both time the same loop: CR and LF skipped, each number
// read by from_chars, stopping at the first text that is no number.
#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>

inline int64_t SumByFromChars(const char* P, const char* const End) {
  int64_t Sum = 0;
  while (P < End) {
    if (*P == '\r' || *P == '\n') {
      ++P;
      continue;
    }
    int32_t V = 0;
    const auto [Next, Ec] = std::from_chars(P, End, V);
    if (Ec != std::errc()) break;
    Sum += V;
    P = Next;
  }
  return Sum;
}
