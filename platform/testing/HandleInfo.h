// What the test programs remember of each CreateFileA call (and, on Windows,
// each CreateFileW call, its name in UTF-8), so that a test
// can read back exactly which arguments reached it. These hooks are part of
// the test-only library brimsels_platform_testhooks, never of the installed one: on
// Linux it is told of each call through the back end's seam
// (platform/linux/Seam.h), on Windows its CreateFile hooks see each call
// (see FaultSeam.h).
#pragma once

#include <string>

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

struct TCreateFileCall {
  std::string FileName;
  DWORD DesiredAccess = 0;
  DWORD ShareMode = 0;
  DWORD CreationDisposition = 0;
  DWORD FlagsAndAttributes = 0;
  HANDLE Result = INVALID_HANDLE_VALUE;
};

// The arguments a handle was opened with; false for a handle the layer did
// not open (or has closed).
bool QueryHandleInfo(HANDLE Handle, TCreateFileCall& Info);

// The most recent CreateFile call of the process, failed ones included.
TCreateFileCall LastCreateFileCall();

// The root name that the most recent GetDiskFreeSpaceA call of the process was
// given, as it was passed ("" for none, or a null name), so that a test sees
// which root a caller asks about and not only the answer.
std::string LastSectorQueryRoot();

// The bytes per sector that GetDiskFreeSpaceA reports for every root that
// names a directory; 0 (the default) reports the real device's value. The
// sectors per cluster and the cluster counts follow, so the cluster size and
// the free space stay those of the device.
void OverrideBytesPerSector(DWORD BytesPerSector);

}  // namespace Brimsels
