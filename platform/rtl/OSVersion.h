// The platform id and version numbers that start-up takes from GetVersionExA
// (all 0 if that call fails). Linux reports a current release, NT 10.0,
// because buffered reads are the fast choice there. Tests may assign other
// values.
#pragma once

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

extern DWORD Win32Platform;
extern DWORD Win32MajorVersion;
extern DWORD Win32MinorVersion;

}  // namespace Brimsels
