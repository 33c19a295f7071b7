#include <Brimsels/platform/rtl/OSVersion.h>

namespace Brimsels {

namespace {

// The release as start-up finds it; every field 0 when the call fails.
OSVERSIONINFOA QueryVersion() {
  OSVERSIONINFOA Info{};
  Info.dwOSVersionInfoSize = sizeof Info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&Info)) Info = OSVERSIONINFOA{};
#pragma GCC diagnostic pop
  return Info;
}

const OSVERSIONINFOA GVersion = QueryVersion();

}  // namespace

DWORD Win32Platform = GVersion.dwPlatformId;
DWORD Win32MajorVersion = GVersion.dwMajorVersion;
DWORD Win32MinorVersion = GVersion.dwMinorVersion;

}  // namespace Brimsels
