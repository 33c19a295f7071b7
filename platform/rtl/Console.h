// The console text stream of the programs.
#pragma once

#include <cstdio>

namespace Brimsels {

// The platform's text line break: CR LF on Windows, LF on Linux.
extern const char* const sLineBreak;

// Standard output as the programs write to it: byte for byte, so a line feed
// stays one byte and every line end is exactly sLineBreak.
std::FILE* ConsoleOut();

}  // namespace Brimsels
