// The one routine through which the programs' own text reaches the console.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/SysUtils.h>

using Brimsels::TVarRecs;

// Formats Fmt with Args, converts the text to the console's code page, turns
// every carriage return into a line feed and writes it to standard output.
// LineEnds <= 0 leaves the line open and flushes; a positive value writes that
// many line ends, flushing after each.
void Print(const std::string& Fmt, TVarRecs Args, int32_t LineEnds);
