// The console text stream of the programs.
#pragma once

#include <cstdio>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The platform's text line break: CR LF on Windows, LF on Linux.
extern BRIMSELS_PLATFORM_API const char* const sLineBreak;

// Standard output as the programs write to it: byte for byte, so a line feed
// stays one byte and every line end is exactly sLineBreak.
BRIMSELS_PLATFORM_API std::FILE* ConsoleOut();

}  // namespace Brimsels
