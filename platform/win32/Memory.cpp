#include "platform/rtl/Memory.h"

#include "platform/rtl/Exceptions.h"

void* GetMem(size_t Size) {
  void* P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) OutOfMemoryError();
  return P;
}
