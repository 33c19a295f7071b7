/*
 * Raises the thread's last error, or a fallback, as an exception.
 */
#include "lib/OSError.h"

#include "platform/SysUtils.h"

void RaiseLastOSErrorOr(DWORD Fallback) {
  const DWORD Code = GetLastError();
  // Code 5 is raised as is; 0 or 997 gives Fallback.
  RaiseLastOSError(Code == ERROR_SUCCESS || Code == ERROR_IO_PENDING ? Fallback : Code);
}
