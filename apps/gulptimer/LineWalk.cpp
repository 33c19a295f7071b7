#include "apps/gulptimer/LineWalk.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>

#include "apps/gulptimer/CountedStrToInt.h"

namespace {

// The walk every x86 CPU with SSE2 can run (a byte at a time without it).
namespace portable {
#if defined(__SSE2__)
#define BRIMSELS_WALK_WINDOWS 1
inline uint32_t EndMask16(const uint8_t* At) {
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(13)), _mm_cmpeq_epi8(V, _mm_set1_epi8(10)))));
}
inline uint64_t EndMask64(const uint8_t* At) {
  return (EndMask16(At) | (EndMask16(At + 16) << 16)) |
         (static_cast<uint64_t>(EndMask16(At + 32) | (EndMask16(At + 48) << 16)) << 32);
}
#else
#define BRIMSELS_WALK_WINDOWS 0
#endif
#define BRIMSELS_WALK_TARGET
#include "apps/gulptimer/LineWalkBody.h"
#undef BRIMSELS_WALK_TARGET
#undef BRIMSELS_WALK_WINDOWS
}  // namespace portable

#if defined(__x86_64__)
// The same walk for CPUs with BMI1 and BMI2: tzcnt and blsr for
// the bit walks, and the parser's steps compiled for them too. The windows
// keep SSE2's four 16-byte compares: with two 32-byte AVX2 compares instead
// the walk took 18 % longer on this EPYC (83.4 against 98.9 ms, medians of 7
// over the reference in memory, one process). Only the 64-bit build has it:
// the 32-bit Windows programs keep the portable walk.
#define BRIMSELS_HAVE_BMI_WALK 1
namespace bmi {
#define BRIMSELS_WALK_TARGET __attribute__((target("bmi,bmi2")))
#define BRIMSELS_WALK_WINDOWS 1
BRIMSELS_WALK_TARGET inline uint32_t EndMask16(const uint8_t* At) {
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(13)), _mm_cmpeq_epi8(V, _mm_set1_epi8(10)))));
}
BRIMSELS_WALK_TARGET inline uint64_t EndMask64(const uint8_t* At) {
  return (EndMask16(At) | (EndMask16(At + 16) << 16)) |
         (static_cast<uint64_t>(EndMask16(At + 32) | (EndMask16(At + 48) << 16)) << 32);
}
#include "apps/gulptimer/LineWalkBody.h"
#undef BRIMSELS_WALK_TARGET
#undef BRIMSELS_WALK_WINDOWS
}  // namespace bmi

bool CpuHasBmi() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
#else
#define BRIMSELS_HAVE_BMI_WALK 0
bool CpuHasBmi() { return false; }
#endif

constexpr int kChoose = -1;
std::atomic<int> GForced{kChoose};

TLineWalk Fastest() {
  static const TLineWalk Best = CpuHasBmi() ? TLineWalk::Bmi : TLineWalk::Portable;
  return Best;
}

}  // namespace

bool LineWalkAvailable(TLineWalk Walk) { return Walk == TLineWalk::Portable || Fastest() == TLineWalk::Bmi; }

TLineWalk CurrentLineWalk() {
  const int Forced = GForced.load(std::memory_order_relaxed);
  return Forced != kChoose && LineWalkAvailable(static_cast<TLineWalk>(Forced)) ? static_cast<TLineWalk>(Forced)
                                                                               : Fastest();
}

void ForceLineWalk(TLineWalk Walk) { GForced.store(static_cast<int>(Walk), std::memory_order_relaxed); }

void ChooseLineWalk() { GForced.store(kChoose, std::memory_order_relaxed); }

const char* LineWalkName(TLineWalk Walk) { return Walk == TLineWalk::Bmi ? "bmi" : "portable"; }

uint8_t* WalkLines(uint8_t* P, uint8_t* const End, bool Last, int64_t& Sum) {
#if BRIMSELS_HAVE_BMI_WALK
  if (CurrentLineWalk() == TLineWalk::Bmi) return bmi::WalkInto(P, End, Last, Sum);
#endif
  return portable::WalkInto(P, End, Last, Sum);
}
