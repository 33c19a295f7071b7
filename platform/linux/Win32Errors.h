// The thread's last error, and the errno-to-Win32 mapping.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// The Win32 code for an errno value, as GetLastError reports it.
DWORD ErrnoToWin32(int Errno);

// errno values fit well below this; beyond it a code is not errno-based.
constexpr DWORD kErrnoSpan = 4096;

}  // namespace Brimsels::Win32
