// Opening, closing, sizing and positioning files, and ReadFile and WriteFile.
// A handle is the file descriptor itself, opened O_CLOEXEC.
#pragma once

#include <sys/types.h>

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels::Win32 {

// The share mode is kept as Windows keeps it (see ShareModes.h): the open is
// refused with ERROR_SHARING_VIOLATION when it conflicts with an open already
// on the file, in this process or another.
BRIMSELS_PLATFORM_API HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Without an OVERLAPPED record: a synchronous transfer at the handle's own
// file pointer (EINTR retried, a short write continued). With one: the
// positioned request is started at Offset/OffsetHigh and the call returns at
// once (FALSE with ERROR_IO_PENDING); its outcome comes from
// GetOverlappedResult.
BRIMSELS_PLATFORM_API BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead,
              DWORD* lpNumberOfBytesRead, OVERLAPPED* lpOverlapped);
BRIMSELS_PLATFORM_API BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped);

BRIMSELS_PLATFORM_API BOOL CloseHandle(HANDLE hObject);

BRIMSELS_PLATFORM_API DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
BRIMSELS_PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_NORMAL for anything
// else that exists; INVALID_FILE_ATTRIBUTES with the reason in GetLastError
// when nothing of that name can be found.
BRIMSELS_PLATFORM_API DWORD GetFileAttributesA(const char* lpFileName);

// What kind of file a handle is: FILE_TYPE_DISK for a regular file,
// FILE_TYPE_CHAR for a character device, FILE_TYPE_PIPE for a pipe, a FIFO or
// a socket, FILE_TYPE_UNKNOWN (with the reason in GetLastError) otherwise.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;
BRIMSELS_PLATFORM_API DWORD GetFileType(HANDLE hFile);

// The file type of a file of that mode (st_mode), as GetFileType names it.
DWORD FileTypeOfMode(mode_t Mode);

// Writes the file's data that the system still holds to the device
// (fdatasync: the data and what is needed to read it back, such as the size).
BRIMSELS_PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);

// The process's standard files: descriptors 0, 1 and 2.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
BRIMSELS_PLATFORM_API HANDLE GetStdHandle(DWORD nStdHandle);

}  // namespace Brimsels::Win32
