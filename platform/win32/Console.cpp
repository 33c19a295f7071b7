#include <Brimsels/platform/rtl/Console.h>

#include <fcntl.h>
#include <io.h>

namespace Brimsels {

const char* const sLineBreak = "\r\n";

// The C library's text mode would make every line feed a CR LF pair, so a
// line feed inside a message (a carriage return, converted) would no longer
// be one byte and every line end would gain a second CR. Standard output is
// switched to binary once, before the first byte is written.
std::FILE* ConsoleOut() {
  static std::FILE* const Out = [] {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
  }();
  return Out;
}

}  // namespace Brimsels
