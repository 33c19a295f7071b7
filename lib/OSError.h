// The last-OS-error exception for the file objects and the file worker, with a
// guard: a transfer that failed or came back short must never be reported with
// the text for success, so a missing error code is replaced by Fallback.
#pragma once

#include "platform/Win32.h"

// Raises EOSError for GetLastError(), or for Fallback when the platform left
// no code (ERROR_SUCCESS) or only the code of a request still pending.
[[noreturn]] void RaiseLastOSErrorOr(DWORD Fallback);
