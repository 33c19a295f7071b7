// The text the system gives an error code, as the tests expect it in the
// library's messages: on Windows asked of the system here (FormatMessageA,
// without its closing line break), on Linux the back end's own texts written
// out, so that a message is never checked against the formatter or the
// table that made it.
#pragma once

#include <string>

#include <Brimsels/platform/Win32.h>

using namespace Brimsels::Win32;

// The system's text for Code; a code without one reads "Unknown error "
// and its number, as the library words it.
std::string SystemText(DWORD Code);
