// The system's text for an error code.
#pragma once

#include <string>

#include "platform/Win32.h"
#include "platform/rtl/Export.h"

// A readable text for a GetLastError code: FormatMessageA's on Windows, ours
// on Linux (strerror's for the errno-based codes).
BRIMSELS_PLATFORM_API std::string SysErrorMessage(DWORD ErrorCode);
