#include <Brimsels/platform/rtl/OSVersion.h>

namespace Brimsels {

// No Windows release to report: NT 10.0, on which the reader reads through
// the system cache, which is the fast choice here.
DWORD Win32Platform = VER_PLATFORM_WIN32_NT;
DWORD Win32MajorVersion = 10;
DWORD Win32MinorVersion = 0;

}  // namespace Brimsels
