// The Win32 file, console and clock API that the library and the programs
// call. On Windows these are the system's own calls; on Linux our back end
// provides them under the same names, types and constant values.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include "platform/win32/Win32Api.h"
#else
#include "platform/linux/Win32Api.h"
#endif

// A handle value below 0, taken as a signed 32-bit number, means that there
// is no file; INVALID_HANDLE_VALUE is -1 on both back ends.
inline bool HandleIsFile(HANDLE Handle) { return HandleValue(Handle) >= 0; }
