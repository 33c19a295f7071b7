#include "support/HandleCount.h"

#include <windows.h>

int64_t OpenHandleCount() {
  DWORD Count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &Count)) return -1;
  return Count;
}
