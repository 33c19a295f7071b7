// The thread's last error, and the errno-to-Win32 mapping.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels::Win32 {

BRIMSELS_PLATFORM_API DWORD GetLastError();
BRIMSELS_PLATFORM_API void SetLastError(DWORD dwErrCode);

// The Win32 code for an errno value, as GetLastError reports it.
DWORD ErrnoToWin32(int Errno);

// errno values fit well below this; beyond it a code is not errno-based.
constexpr DWORD kErrnoSpan = 4096;

}  // namespace Brimsels::Win32
