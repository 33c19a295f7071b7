#include <cerrno>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/linux/Win32File.h>

namespace Brimsels::Win32 {

BOOL FlushFileBuffers(HANDLE hFile) {
  if (InheritedHandle(HandleMode(hFile))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (RetryOnEintr([&] { return sys::Fdatasync(hFile); }) != 0) {
    SetLastError(ErrnoToWin32(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace Brimsels::Win32
