/*
 * Fetches the system's message for a code and trims the line end and spaces after it.
 */
#include "support/SystemText.h"

std::string SystemText(DWORD Code) {
  char Buf[512];
  // Inserts such as %1 stay as they are, as no arguments are passed. A failed call returns 0,
  // which leads to the numbered text.
  const DWORD Length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                                      Buf, sizeof Buf, nullptr);
  std::string Text(Buf, Length);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ')) Text.pop_back();
  return Text.empty() ? "Unknown error " + std::to_string(Code) : Text;
}
