/*
 * Keeps a last-error code per thread and maps errno values to Win32 codes; the mapping stores
 * nothing, so its result reaches GetLastError only through SetLastError.
 */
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
  switch (Errno) {
    case 0: return ERROR_SUCCESS;
    // A missing parent directory is told apart by the caller, which knows the path.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_IO_DEVICE;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: break;
  }
  // Unlisted values keep their number: EPIPE, 32 on Linux, gives ERROR_ERRNO_BASE + 32. Negatives
  // and values from 4096 up fall outside that span.
  if (Errno < 0 || static_cast<DWORD>(Errno) >= kErrnoSpan) return ERROR_GEN_FAILURE;
  return ERROR_ERRNO_BASE + static_cast<DWORD>(Errno);
}

}  // namespace Brimsels::Win32
