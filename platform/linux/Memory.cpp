#include <Brimsels/platform/rtl/Memory.h>

#include <sys/mman.h>

#include <cstdint>

#include <Brimsels/platform/rtl/Exceptions.h>

namespace Brimsels {

void* GetMem(size_t Size) {
  void* P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) OutOfMemoryError();
  // A large block is filled once and read through: transparent huge pages
  // spare it a page fault for every 4 KiB (tens of thousands for a whole file
  // read in one piece). The advice is only advice; a refusal changes nothing.
  constexpr uintptr_t Huge = uintptr_t{2} << 20;
  if (Size >= 4 * Huge) {
    const uintptr_t First = (reinterpret_cast<uintptr_t>(P) + Huge - 1) & ~(Huge - 1);
    const uintptr_t Last = (reinterpret_cast<uintptr_t>(P) + Size) & ~(Huge - 1);
    if (Last > First) madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
  }
  return P;
}

}  // namespace Brimsels
