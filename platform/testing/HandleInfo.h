// What the layer remembers of each CreateFileA call, so that callers and tests
// can read back exactly which arguments reached it. On Linux the back end
// itself remembers them; on Windows the CreateFileA hook of the test-only
// library platform_testhooks does (see FaultSeam.h).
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

// The most recent CreateFileA call of the process, failed ones included.
TCreateFileCall LastCreateFileCall();

// The bytes per sector that GetDiskFreeSpaceA reports for every root that
// names a directory; 0 (the default) reports the real device's value. The
// sectors per cluster and the cluster counts follow, so the cluster size and
// the free space stay those of the device.
void OverrideBytesPerSector(DWORD BytesPerSector);

}  // namespace Brimsels
