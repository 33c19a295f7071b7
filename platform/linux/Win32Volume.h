// Volume geometry and path expansion.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels::Win32 {

// Bytes per sector of the volume that holds the directory lpRootPathName;
// FALSE when that root names no directory.
BRIMSELS_PLATFORM_API BOOL GetDiskFreeSpaceA(const char* lpRootPathName, DWORD* lpSectorsPerCluster,
                       DWORD* lpBytesPerSector, DWORD* lpNumberOfFreeClusters,
                       DWORD* lpTotalNumberOfClusters);

// The folder at which the volume that holds lpszFileName is mounted, with a
// trailing '/': the deepest folder on the path that exists and lies on
// another file system than its parent (or "/"). A name that does not exist
// is taken as its deepest existing folder's. FALSE with ERROR_INVALID_NAME for
// a name that is not a full path, ERROR_FILENAME_EXCED_RANGE when the answer
// does not fit cchBufferLength bytes with its terminator.
BRIMSELS_PLATFORM_API BOOL GetVolumePathNameA(const char* lpszFileName, char* lpszVolumePathName, DWORD cchBufferLength);

// The full path of lpFileName, relative names taken from the current
// directory. Returns the length written, or the size needed when nBufferLength
// is too small, or 0 on failure.
BRIMSELS_PLATFORM_API DWORD GetFullPathNameA(const char* lpFileName, DWORD nBufferLength, char* lpBuffer,
                       char** lpFilePart);

}  // namespace Brimsels::Win32
