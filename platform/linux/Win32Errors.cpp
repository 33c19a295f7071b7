#include <Brimsels/platform/linux/Win32Errors.h>

#include <cerrno>

namespace Brimsels::Win32 {

namespace {
// Per thread, so a failure on one thread cannot overwrite the code another is about to read.
thread_local DWORD TLastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return TLastError; }

void SetLastError(DWORD dwErrCode) { TLastError = dwErrCode; }

DWORD ErrnoToWin32(int Errno) {
  // Each errno goes to the Win32 code whose meaning is its own, so that the
  // cause survives: the face's category takes each of these codes back to the
  // errno's std::errc. An errno without such a code keeps itself (below).
  switch (Errno) {
    case 0: return ERROR_SUCCESS;
    // A missing parent directory is told apart by the caller, which knows the path.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENFILE: return ERROR_NO_MORE_SEARCH_HANDLES;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EPERM: return ERROR_PRIVILEGE_NOT_HELD;
    // CreateFileA answers a directory with ERROR_ACCESS_DENIED itself, as
    // Windows does; EISDIR met anywhere else is this.
    case EISDIR: return ERROR_DIRECTORY_NOT_SUPPORTED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_DISK_QUOTA_EXCEEDED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_IO_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    default: break;
  }
  if (Errno < 0 || static_cast<DWORD>(Errno) >= kErrnoSpan) return ERROR_GEN_FAILURE;
  return ERROR_ERRNO_BASE + static_cast<DWORD>(Errno);
}

}  // namespace Brimsels::Win32
