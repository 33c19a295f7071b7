/*
 * Raises system and allocation failures as exceptions and wraps the C heap.
 */
#include <cstdlib>
#include <cstring>

#include "platform/SysUtils.h"

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD Code) {
  throw EOSError(Code, Format("System Error. Code: %d.\r%s", {Code, SysErrorMessage(Code)}));
}

void OutOfMemoryError() { throw EOutOfMemory("Out of memory"); }

void* GetMem(size_t Size) {
  // malloc(0) may return null, which would pass for exhausted memory.
  void* P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) OutOfMemoryError();
  return P;
}

void FreeMem(void* P) noexcept { std::free(P); }

bool CompareMem(const void* P1, const void* P2, size_t Length) noexcept {
  // memcmp must not get null pointers, even for Length 0.
  return Length == 0 || std::memcmp(P1, P2, Length) == 0;
}
