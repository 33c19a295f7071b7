/*
 * Turns the calling thread's last error into exceptions, parking an open failure's code per thread
 * until it is taken.
 */
#include <Brimsels/core/OSError.h>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {
thread_local DWORD TOpenFailure = ERROR_SUCCESS;
}  // namespace

void RaiseLastOSErrorOr(DWORD Fallback) {
  const DWORD Code = GetLastError();
  RaiseLastOSError(Code == ERROR_SUCCESS || Code == ERROR_IO_PENDING ? Fallback : Code);
}

void RaiseOpenFailure(const char* Fmt, const std::string& FileName) {
  // Saved before Format runs, whose own calls could change the last error.
  TOpenFailure = GetLastError();
  throw EBrimsel(Format(Fmt, {FileName}));
}

DWORD TakeOpenFailureCode() noexcept {
  const DWORD Code = TOpenFailure;
  // A second take therefore gives ERROR_SUCCESS, not a stale code.
  TOpenFailure = ERROR_SUCCESS;
  return Code;
}

}  // namespace Brimsels
