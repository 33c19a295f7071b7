// Volume geometry and path expansion.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

// Bytes per sector of the volume that holds the directory lpRootPathName;
// FALSE when that root names no directory.
BOOL GetDiskFreeSpaceA(const char* lpRootPathName, DWORD* lpSectorsPerCluster,
                       DWORD* lpBytesPerSector, DWORD* lpNumberOfFreeClusters,
                       DWORD* lpTotalNumberOfClusters);

// The full path of lpFileName, relative names taken from the current
// directory. Returns the length written, or the size needed when nBufferLength
// is too small, or 0 on failure.
DWORD GetFullPathNameA(const char* lpFileName, DWORD nBufferLength, char* lpBuffer,
                       char** lpFilePart);

}  // namespace Brimsels::Win32
