// The Win32 types, constants and error codes that the library and the
// programs use, with Win32's names and values, for the Linux back end.
// Handles are file descriptors held in 32-bit values.
#pragma once

#include <cstdint>

namespace Brimsels::Win32 {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using UINT = uint32_t;
using HANDLE = int32_t;  // a file descriptor, or an event made by CreateEventA

// A program's own TRUE and FALSE macros (<curses.h> has them) are set aside
// while the constants are declared, and are the program's again after.
#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#undef TRUE
#undef FALSE
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
#pragma pop_macro("FALSE")
#pragma pop_macro("TRUE")
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// The handle as the signed 32-bit number that tells "no file" (below 0).
inline int32_t HandleValue(HANDLE Handle) { return Handle; }

// CreateFileA: desired access. A handle with FILE_APPEND_DATA but neither
// FILE_WRITE_DATA nor GENERIC_WRITE writes only at the end of the file
// (O_APPEND), wherever a request asks to write.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_READ_DATA = 0x00000001;
constexpr DWORD FILE_WRITE_DATA = 0x00000002;
constexpr DWORD FILE_APPEND_DATA = 0x00000004;
constexpr DWORD FILE_WRITE_EA = 0x00000010;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x00000100;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD FILE_GENERIC_WRITE =
    READ_CONTROL | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | FILE_APPEND_DATA | SYNCHRONIZE;
// CreateFileA: share mode (see ShareModes.h for how it is kept)
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;  // nothing to keep: an open file never stops an unlink or a rename
// CreateFileA: creation disposition
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
// CreateFileA: flags and attributes
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;  // never reported on Linux
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;  // never reported on Linux
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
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
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NO_MORE_SEARCH_HANDLES = 113;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_DIRECTORY_NOT_SUPPORTED = 336;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_DISK_QUOTA_EXCEEDED = 1295;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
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

// GetVersionExA's platform ids.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

}  // namespace Brimsels::Win32
