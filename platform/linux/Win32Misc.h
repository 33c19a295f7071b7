// Events, the clock and the console code page.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels::Win32 {

// CloseHandle's part for the events that hold no descriptor: true when
// Handle is one of them, with *Closed telling whether it was still open.
bool CloseDescriptorlessEvent(HANDLE Handle, bool* Closed);

BRIMSELS_PLATFORM_API HANDLE CreateEventA(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    const char* lpName);

// Monotonic milliseconds, wrapping at 32 bits.
BRIMSELS_PLATFORM_API DWORD GetTickCount();

// The programs' 8-bit text is taken unchanged by a Linux console.
BRIMSELS_PLATFORM_API BOOL CharToOemBuffA(const char* lpszSrc, char* lpszDst, DWORD cchDstLength);

}  // namespace Brimsels::Win32
