// The Win32 file, console and clock API that the library and the programs
// call. On Windows these are the system's own calls; on Linux our back end
// provides them under the same names, types and constant values.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <Brimsels/platform/win32/Win32Api.h>
#else
#include <Brimsels/platform/linux/Win32Api.h>
#endif

namespace Brimsels {

// On a 32-bit build handles sit in 32-bit fields and the request record is five
// 32-bit fields, as the library's records lay them out.
static_assert(sizeof(void*) != 4 || sizeof(HANDLE) == 4, "a handle is a 32-bit field");
static_assert(sizeof(void*) != 4 || sizeof(OVERLAPPED) == 20, "OVERLAPPED is five 32-bit fields");

// A handle value below 0, taken as a signed 32-bit number, means that there
// is no file; INVALID_HANDLE_VALUE is -1 on both back ends.
inline bool HandleIsFile(HANDLE Handle) { return HandleValue(Handle) >= 0; }

}  // namespace Brimsels
