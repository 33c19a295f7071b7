#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/Eintr.h"
#include "platform/linux/SysCalls.h"
#include "platform/linux/Win32Errors.h"
#include "platform/linux/Win32File.h"

DWORD GetFileType(HANDLE hFile) {
  struct stat St {};
  if (RetryOnEintr([&] { return sys::Fstat(hFile, &St); }) != 0) {
    SetLastError(ErrnoToWin32(errno));
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  // A block device reads like a file of its size.
  if (S_ISREG(St.st_mode) || S_ISBLK(St.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(St.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(St.st_mode) || S_ISSOCK(St.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}
