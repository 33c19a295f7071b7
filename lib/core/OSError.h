// The last-OS-error exception for the file objects and the file worker, with a
// guard: a transfer that failed or came back short must never be reported with
// the text for success, so a missing error code is replaced by Fallback.
#pragma once

#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Raises EOSError for GetLastError(), or for Fallback when the platform left
// no code (ERROR_SUCCESS) or only the code of a request still pending.
[[noreturn]] BRIMSELS_API void RaiseLastOSErrorOr(DWORD Fallback);

// Raises the file objects' EBrimsel for a file that CreateFileA could not
// open, Fmt formatted with FileName, and first keeps the system's code for
// this thread (TakeOpenFailureCode): raising an exception may itself reset the last
// error (on Windows the run time's thread-local lookups do), so a handler
// cannot read it from GetLastError.
[[noreturn]] BRIMSELS_API void RaiseOpenFailure(const char* Fmt, const std::string& FileName);

// The code kept by this thread's last RaiseOpenFailure, which is forgotten
// again; ERROR_SUCCESS when there is none.
BRIMSELS_API DWORD TakeOpenFailureCode() noexcept;

}  // namespace Brimsels
