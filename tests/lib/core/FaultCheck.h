// What the fault tests compare: an exception taken apart (support/Raised.h),
// and the exact text of the last-OS-error exception.
#pragma once

#include <string>

#include <Brimsels/platform/SysUtils.h>
#include "support/Raised.h"
#include "support/SystemText.h"

using namespace Brimsels::Win32;
using Brimsels::Format;
using Brimsels::SysErrorMessage;

// The message of the last-OS-error exception for Code, put together here
// rather than by the formatter that builds the message under test, with the
// system's text of the code (support/SystemText.h), not the library's.
inline std::string OSErrorText(DWORD Code) {
  return "System Error. Code: " + std::to_string(Code) + ".\r" + SystemText(Code);
}
