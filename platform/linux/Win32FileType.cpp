#include <sys/stat.h>

#include <cerrno>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/linux/Win32File.h>

namespace Brimsels::Win32 {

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

}  // namespace Brimsels::Win32
