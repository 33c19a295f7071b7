// The platform id and version numbers that start-up takes from GetVersionExA
// (all 0 if that call fails). Linux reports a current release, NT 10.0,
// because buffered reads are the fast choice there. Tests may assign other
// values.
#pragma once

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

extern BRIMSELS_PLATFORM_API DWORD Win32Platform;
extern BRIMSELS_PLATFORM_API DWORD Win32MajorVersion;
extern BRIMSELS_PLATFORM_API DWORD Win32MinorVersion;

}  // namespace Brimsels
