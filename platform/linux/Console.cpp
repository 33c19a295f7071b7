#include <Brimsels/platform/rtl/Console.h>

namespace Brimsels {

const char* const sLineBreak = "\n";

// A Linux stream makes no conversion of its own.
std::FILE* ConsoleOut() { return stdout; }

}  // namespace Brimsels
