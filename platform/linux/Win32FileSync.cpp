#include <cerrno>

#include <Brimsels/platform/linux/CreatedNames.h>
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
    // EINVAL: a file that has nothing to flush (a device, a pipe), which
    // Windows answers with ERROR_INVALID_FUNCTION.
    SetLastError(errno == EINVAL ? ERROR_INVALID_FUNCTION : ErrnoToWin32(errno));
    return FALSE;
  }
  // The data is on the device; a file this handle created is found after a
  // crash only once its directory is synced too.
  const DWORD Code = SyncCreatedName(hFile);
  SetLastError(Code);
  return Code == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace Brimsels::Win32
