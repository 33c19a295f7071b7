/*
 * Allocates with malloc, asking for one byte when Size is 0, because malloc(0) may return null and
 * null here means failure.
 */
#include <Brimsels/platform/rtl/Memory.h>

#include <Brimsels/platform/rtl/Exceptions.h>

namespace Brimsels {

void* GetMem(size_t Size) {
  void* P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) OutOfMemoryError();
  return P;
}

}  // namespace Brimsels
