// What the fault tests compare: an exception taken apart (support/Raised.h),
// and the exact text of the last-OS-error exception.
#pragma once

#include <string>

#include <Brimsels/platform/SysUtils.h>
#include "support/Raised.h"

using namespace Brimsels::Win32;
using Brimsels::Format;
using Brimsels::SysErrorMessage;

// The message of the last-OS-error exception for Code.
inline std::string OSErrorText(DWORD Code) {
  return Format("System Error. Code: %d.\r%s", {Code, SysErrorMessage(Code)});
}
