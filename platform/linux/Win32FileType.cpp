#include <sys/stat.h>

#include <cerrno>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/linux/Win32File.h>

namespace Brimsels::Win32 {

DWORD FileTypeOfMode(mode_t Mode) {
  // A block device reads like a file of its size.
  if (S_ISREG(Mode) || S_ISBLK(Mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(Mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(Mode) || S_ISSOCK(Mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

DWORD GetFileType(HANDLE hFile) {
  // A descriptor's type never changes: the one its open found will do.
  if (const DWORD Known = RememberedFileType(hFile); Known != FILE_TYPE_UNKNOWN) {
    SetLastError(ERROR_SUCCESS);
    return Known;
  }
  struct stat St {};
  if (RetryOnEintr([&] { return sys::Fstat(hFile, &St); }) != 0) {
    SetLastError(ErrnoToWin32(errno));
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  return FileTypeOfMode(St.st_mode);
}

}  // namespace Brimsels::Win32
