#include "platform/rtl/Console.h"

const char* const sLineBreak = "\n";

// A Linux stream makes no conversion of its own.
std::FILE* ConsoleOut() { return stdout; }
