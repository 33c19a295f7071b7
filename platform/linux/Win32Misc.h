// Events, the clock and the console code page.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

HANDLE CreateEventA(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    const char* lpName);

// Monotonic milliseconds, wrapping at 32 bits.
DWORD GetTickCount();

// The programs' 8-bit text is taken unchanged by a Linux console.
BOOL CharToOemBuffA(const char* lpszSrc, char* lpszDst, DWORD cchDstLength);

}  // namespace Brimsels::Win32
