#include <cerrno>

#include "platform/linux/Eintr.h"
#include "platform/linux/SysCalls.h"
#include "platform/linux/Win32Errors.h"
#include "platform/linux/Win32File.h"

BOOL FlushFileBuffers(HANDLE hFile) {
  if (RetryOnEintr([&] { return sys::Fdatasync(hFile); }) != 0) {
    SetLastError(ErrnoToWin32(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
