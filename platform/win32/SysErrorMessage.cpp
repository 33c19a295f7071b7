#include <Brimsels/platform/rtl/SysErrorMessage.h>

#include <string>

namespace Brimsels {

std::string SysErrorMessage(DWORD ErrorCode) {
  char Buf[512];
  const DWORD Length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     nullptr, ErrorCode, 0, Buf, sizeof Buf, nullptr);
  std::string Text(Buf, Length);
  // The system's texts end in a line break, which a message does not repeat.
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ')) Text.pop_back();
  // A code the system has no text for still gets one, as on Linux, so that no
  // error message ends in nothing.
  if (Text.empty()) Text = "Unknown error " + std::to_string(ErrorCode);
  return Text;
}

}  // namespace Brimsels
