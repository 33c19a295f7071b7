// The system's text for an error code.
#pragma once

#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// A readable text for a GetLastError code: FormatMessageA's on Windows, ours
// on Linux (strerror's for the errno-based codes).
BRIMSELS_PLATFORM_API std::string SysErrorMessage(DWORD ErrorCode);

}  // namespace Brimsels
