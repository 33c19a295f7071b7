#include <Brimsels/platform/rtl/OSVersion.h>

namespace Brimsels {

namespace {

// The release as start-up finds it; every field 0 when the call fails.
OSVERSIONINFOA QueryVersion() {
  OSVERSIONINFOA Info{};
  Info.dwOSVersionInfoSize = sizeof Info;
  // GetVersionExA is deprecated; its answer is still what the programs print.
#if defined(_MSC_VER) && !defined(__clang__)
#pragma warning(push)
#pragma warning(disable : 4996)
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  if (!GetVersionExA(&Info)) Info = OSVERSIONINFOA{};
#if defined(_MSC_VER) && !defined(__clang__)
#pragma warning(pop)
#else
#pragma GCC diagnostic pop
#endif
  return Info;
}

const OSVERSIONINFOA GVersion = QueryVersion();

}  // namespace

DWORD Win32Platform = GVersion.dwPlatformId;
DWORD Win32MajorVersion = GVersion.dwMajorVersion;
DWORD Win32MinorVersion = GVersion.dwMinorVersion;

}  // namespace Brimsels
