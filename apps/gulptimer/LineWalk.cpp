#include "apps/gulptimer/LineWalk.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "apps/gulptimer/CountedStrToInt.h"

namespace {

inline uint8_t* Walk(uint8_t* P, uint8_t* const End, bool Last, int64_t& Sum) {
  uint8_t* LineStart = nullptr;  // the line being read; nullptr inside a run of line ends
  // Takes the line [LineStart, LineEnd); false when it is too long.
  const auto Take = [&](uint8_t* LineEnd) {
    const int64_t Length = LineEnd - LineStart;
    if (Length > 255) return false;
    LineStart[-1] = static_cast<uint8_t>(Length);
    Sum += CountedStrToInt(LineStart - 1);
    LineStart = nullptr;
    return true;
  };
#if defined(__SSE2__)
  // 64 bytes at a time: a mask of the line-end bytes gives every line start
  // (a byte after a line end) and every line end (a line end after a byte) of
  // the window at once, so the walk does not branch on each byte. Starts and
  // ends alternate, so each end closes the line opened by the start before it,
  // in this window or carried from an earlier one. The walk leaves its loop
  // over the ends once per window, a branch it mispredicts about as often, so
  // a window of 64 bytes (some 13 lines of this file) pays that half as often
  // as one of 32.
  const __m128i Cr = _mm_set1_epi8(13);
  const __m128i Lf = _mm_set1_epi8(10);
  const auto EndMask = [&](const uint8_t* At) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf))));
  };
  uint64_t PrevEnd = 1;  // bit 0: the byte before the window is a line end (P counts as after one)
  for (; End - P >= 64; P += 64) {
    const uint64_t Ends = (EndMask(P) | (EndMask(P + 16) << 16)) |
                          (static_cast<uint64_t>(EndMask(P + 32) | (EndMask(P + 48) << 16)) << 32);
    const uint64_t AfterEnd = (Ends << 1) | PrevEnd;
    uint64_t Starts = ~Ends & AfterEnd;
    uint64_t Stops = Ends & ~AfterEnd;
    PrevEnd = Ends >> 63;
    if (LineStart == nullptr && Starts != 0) {
      LineStart = P + std::countr_zero(Starts);
      Starts &= Starts - 1;
    }
    while (Stops != 0) {
      if (!Take(P + std::countr_zero(Stops))) return nullptr;
      Stops &= Stops - 1;
      if (Starts != 0) {
        LineStart = P + std::countr_zero(Starts);
        Starts &= Starts - 1;
      }
    }
  }
#endif
  // The rest (all of it without SSE2), a byte at a time.
  for (; P < End; ++P) {
    const bool IsEnd = *P == 13 || *P == 10;
    if (LineStart == nullptr) {
      if (!IsEnd) LineStart = P;
    } else if (IsEnd && !Take(P)) {
      return nullptr;
    }
  }
  if (LineStart == nullptr) return End;
  if (!Last) return LineStart;
  return Take(End) ? End : nullptr;
}

}  // namespace

uint8_t* WalkLines(uint8_t* P, uint8_t* const End, bool Last, int64_t& Sum) {
  // The sum is kept in a local of this function: the caller's Sum could, as
  // far as the compiler knows, be one of the length bytes the walk stores,
  // and adding into it would then go through memory at every line.
  int64_t Total = Sum;
  uint8_t* const Unread = Walk(P, End, Last, Total);
  Sum = Total;
  return Unread;
}
