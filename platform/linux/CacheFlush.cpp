#include <Brimsels/platform/linux/CacheFlush.h>

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Brimsels {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// How this CPU flushes a line. Invariant: Line is 0 (no flush) or a power of
// two.
struct TFlush {
  uintptr_t Line = 0;
  bool Optimised = false;  // CLFLUSHOPT: flushes that need not wait for each other
};

TFlush AskCpu() {
  constexpr unsigned kClflush = 1u << 19;  // leaf 1, EDX
  TFlush F;
  unsigned A = 0, B = 0, C = 0, D = 0;
  if (__get_cpuid(1, &A, &B, &C, &D) == 0 || (D & kClflush) == 0) return F;
  const uintptr_t Line = ((B >> 8) & 0xFF) * 8;  // the flush's line size, in units of 8 bytes
  F.Line = Line != 0 && (Line & (Line - 1)) == 0 ? Line : 64;
  if (__get_cpuid_count(7, 0, &A, &B, &C, &D) != 0) F.Optimised = (B & bit_CLFLUSHOPT) != 0;
  return F;
}

// Asked as the library is loaded, not at first use: the guard of a
// function-local static, held by an I/O thread that is asking while another
// thread forks, would stay held in the child. A flush before (a static
// object's, made earlier) drops nothing.
const TFlush GFlush = AskCpu();

const TFlush& Flush() { return GFlush; }

#endif

}  // namespace

void DropFromCaches(const void* Data, size_t Size) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  const TFlush& F = Flush();
  if (Size == 0 || F.Line == 0) return;
  const uintptr_t End = reinterpret_cast<uintptr_t>(Data) + Size;
  uintptr_t P = reinterpret_cast<uintptr_t>(Data) & ~(F.Line - 1);  // the line of the first byte
  if (F.Optimised) {
    for (; P < End; P += F.Line) __asm__ volatile("clflushopt %0" : : "m"(*reinterpret_cast<const char*>(P)));
    __asm__ volatile("sfence" : : : "memory");  // every flush done before the caller's next store
  } else {
    for (; P < End; P += F.Line) __asm__ volatile("clflush %0" : : "m"(*reinterpret_cast<const char*>(P)));
  }
#else
  (void)Data;
  (void)Size;
#endif
}

}  // namespace Brimsels
