// Test data for the file worker, writer and reader tests: a byte pattern
// whose every byte tells its position (a prime period, so no block size lines
// up with it and a lost, doubled or misplaced run shows), and page-aligned
// caller memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/PageBlock.h>

#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc
#endif

using Brimsels::PageSize;

constexpr int32_t kPatternPeriod = 251;

inline uint8_t PatternByte(int64_t Position) {
  return static_cast<uint8_t>(Position % kPatternPeriod);
}

// The pattern repeated over more than a block, so that any run of up to
// kPatternRun bytes starting anywhere in the period is one contiguous piece.
constexpr int32_t kPatternRun = 1100 * kPatternPeriod - kPatternPeriod;
inline const uint8_t* PatternTable() {
  static const std::string Table = [] {
    std::string T(1100 * kPatternPeriod, '\0');
    for (size_t I = 0; I < T.size(); ++I) T[I] = static_cast<char>(I % kPatternPeriod);
    return T;
  }();
  return reinterpret_cast<const uint8_t*>(Table.data());
}

// Size bytes of the pattern, as they stand in a file from position From on.
inline std::string Pattern(int64_t Size, int64_t From = 0) {
  std::string S(static_cast<size_t>(Size), '\0');
  for (int64_t Done = 0; Done < Size; Done += kPatternRun) {
    const int64_t Run = Size - Done < kPatternRun ? Size - Done : kPatternRun;
    std::memcpy(S.data() + Done, PatternTable() + (From + Done) % kPatternPeriod, static_cast<size_t>(Run));
  }
  return S;
}

// The index of the first of the Size bytes at Data that breaks the pattern
// (counted from position From), or -1 when there is none.
inline int64_t PatternBreak(const void* Data, int64_t Size, int64_t From = 0) {
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  for (int64_t Done = 0; Done < Size; Done += kPatternRun) {
    const int64_t Run = Size - Done < kPatternRun ? Size - Done : kPatternRun;
    const uint8_t* Want = PatternTable() + (From + Done) % kPatternPeriod;
    if (std::memcmp(Bytes + Done, Want, static_cast<size_t>(Run)) == 0) continue;
    for (int64_t I = 0;; ++I)
      if (Bytes[Done + I] != Want[I]) return Done + I;
  }
  return -1;
}

inline int64_t PatternBreak(const std::string& S, int64_t From = 0) {
  return PatternBreak(S.data(), static_cast<int64_t>(S.size()), From);
}

// Page-aligned memory of Size bytes (plus a page of slack, so that tests may
// offset into it). The Windows C library has no aligned_alloc; its aligned
// blocks go back through _aligned_free.
struct TAlignedDeleter {
  void operator()(void* P) const {
#ifdef _WIN32
    _aligned_free(P);
#else
    std::free(P);
#endif
  }
};
using TAlignedBytes = std::unique_ptr<uint8_t, TAlignedDeleter>;

inline TAlignedBytes AlignedBytes(int32_t Size) {
  const size_t Bytes = static_cast<size_t>(Size) + PageSize;
#ifdef _WIN32
  return TAlignedBytes(static_cast<uint8_t*>(_aligned_malloc(Bytes, PageSize)));
#else
  return TAlignedBytes(static_cast<uint8_t*>(std::aligned_alloc(PageSize, (Bytes + PageSize - 1) / PageSize * PageSize)));
#endif
}
