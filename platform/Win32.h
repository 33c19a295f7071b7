// The subset of the Win32 file, console and clock API that the library and the
// programs call, under its Win32 names, types and constant values, provided on
// Linux. Handles are file descriptors held in 32-bit values; overlapped
// requests run on io_uring, or on a synchronous fallback when io_uring cannot
// be had (see IoBackend.h).
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using UINT = uint32_t;
using HANDLE = int32_t;  // a file descriptor, or an event made by CreateEventA

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// CreateFileA: desired access
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
// CreateFileA: share mode. 0 takes an exclusive lock, any sharing a shared one.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
// CreateFileA: creation disposition
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
// CreateFileA: flags and attributes
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;  // dropped on Linux
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;   // O_DIRECT, and the file's cached pages dropped
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;  // posix_fadvise SEQUENTIAL

// SetFilePointer
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// GetLastError codes. Errors without a Win32 counterpart are reported as
// ERROR_ERRNO_BASE + errno, so no cause is lost; SysErrorMessage gives a text
// for each.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_ERRNO_BASE = 0x20000000;  // customer bit: ERROR_ERRNO_BASE + errno

// OVERLAPPED.Internal while a request is in flight.
constexpr DWORD STATUS_PENDING = 0x00000103;

// The overlapped request record: five 32-bit fields. Offset and OffsetHigh
// form the 64-bit file position of the request; Internal holds the request's
// status (STATUS_PENDING while in flight, then 0 or the Win32 error code) and
// InternalHigh its byte count. Both are written by the platform only.
struct OVERLAPPED {
  DWORD Internal;
  DWORD InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
static_assert(sizeof(OVERLAPPED) == 20, "OVERLAPPED is five 32-bit fields");

// True once the request of Ov is no longer in flight.
inline bool HasOverlappedIoCompleted(const OVERLAPPED* Ov) { return Ov->Internal != STATUS_PENDING; }

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Without an OVERLAPPED record: a synchronous transfer at the handle's own
// file pointer (EINTR retried, a short write continued). With one: the
// positioned request is started at Offset/OffsetHigh and the call returns at
// once (FALSE with ERROR_IO_PENDING); its outcome comes from
// GetOverlappedResult.
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead,
              DWORD* lpNumberOfBytesRead, OVERLAPPED* lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped);

// With bWait TRUE: completes the request and gives its count; FALSE with the
// reason in GetLastError when it failed. A read at or past the end of the file
// succeeds with count 0. Asked again, it gives the same outcome again.
BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* lpOverlapped,
                         DWORD* lpNumberOfBytesTransferred, BOOL bWait);

HANDLE CreateEventA(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    const char* lpName);
BOOL CloseHandle(HANDLE hObject);

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);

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

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// Monotonic milliseconds, wrapping at 32 bits.
DWORD GetTickCount();

// The programs' 8-bit text is taken unchanged by a Linux console.
BOOL CharToOemBuffA(const char* lpszSrc, char* lpszDst, DWORD cchDstLength);

// The console line break.
constexpr const char* sLineBreak = "\n";

// ---------------------------------------------------------------- OS version

// The platform id and version numbers that start-up takes (GetVersionExA on
// Windows). Linux reports a current release, NT 10.0, because buffered reads
// are the fast choice here. Tests may assign other values.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
extern DWORD Win32Platform;
extern DWORD Win32MajorVersion;
extern DWORD Win32MinorVersion;

// ---------------------------------------------------------------- error texts

#include <string>

// A readable text for a GetLastError code.
std::string SysErrorMessage(DWORD ErrorCode);

// The Win32 code for an errno value, as GetLastError reports it.
DWORD ErrnoToWin32(int Errno);
