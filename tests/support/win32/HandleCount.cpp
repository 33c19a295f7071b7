#include "support/HandleCount.h"

#include <windows.h>

// The system's own count where it keeps one; wine answers 0, so the handle
// values are then probed one by one (they are multiples of 4, handed out
// from the bottom, so the probe stops after a long run of values the system
// does not know): a value the system knows has handle information.
int64_t OpenHandleCount() {
  DWORD Count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &Count) && Count != 0) return Count;
  int64_t Probed = 0;
  int Misses = 0;
  for (uintptr_t Value = 4; Misses < 512; Value += 4) {
    DWORD Flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(Value), &Flags)) {
      ++Probed;
      Misses = 0;
    } else {
      ++Misses;
    }
  }
  return Probed != 0 ? Probed : -1;
}
