// File routines by handle on top of the Win32 calls, the file-existence test
// and path helpers.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Open modes of FileOpen and the streams: an access value plus a share value.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// File routines by handle, on top of the Win32 calls. They return
// INVALID_HANDLE_VALUE or -1 on failure, with the reason in GetLastError().
BRIMSELS_PLATFORM_API HANDLE FileOpen(const std::string& FileName, uint32_t Mode);
BRIMSELS_PLATFORM_API HANDLE FileCreate(const std::string& FileName);  // create or truncate, exclusive, read/write
BRIMSELS_PLATFORM_API int32_t FileRead(HANDLE Handle, void* Buffer, int32_t Count);
BRIMSELS_PLATFORM_API int32_t FileWrite(HANDLE Handle, const void* Buffer, int32_t Count);
BRIMSELS_PLATFORM_API int64_t FileSeek(HANDLE Handle, int64_t Offset, int32_t Origin);  // origin 0, 1, 2
BRIMSELS_PLATFORM_API void FileClose(HANDLE Handle);

// True only when FileName names an existing file that is not a directory.
BRIMSELS_PLATFORM_API bool FileExists(const std::string& FileName);

// The part of FileName after its last "/", "\" or ":", or all of it.
BRIMSELS_PLATFORM_API std::string ExtractFileName(const std::string& FileName);

// FileName expanded against the current directory (through GetFullPathNameA).
BRIMSELS_PLATFORM_API std::string ExpandFileName(const std::string& FileName);

}  // namespace Brimsels
