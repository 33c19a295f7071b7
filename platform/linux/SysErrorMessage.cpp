/*
 * Turns an error code into an English sentence in three stages: a table of named Win32 codes, then
 * the system's own text for codes that carry an errno, then a generic text with the number. It
 * keeps no state and gives a non-empty answer for success as well.
 */
#include <Brimsels/platform/rtl/SysErrorMessage.h>

#include <cstring>

#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels {

std::string SysErrorMessage(DWORD ErrorCode) {
  switch (ErrorCode) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The file does not exist.";
    case ERROR_PATH_NOT_FOUND: return "A directory of the path does not exist.";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many files are open.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    // Also the outcome a forked child finds in a record whose io_uring request was in flight in
    // its parent.
    case ERROR_INVALID_HANDLE: return "The handle is not valid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "There is not enough memory for this operation.";
    case ERROR_NOT_SAME_DEVICE: return "The file cannot be moved to another device.";
    case ERROR_WRITE_PROTECT: return "The medium is write-protected: its file system is read-only.";
    // SyncTransfer and the io_uring back end report this when a write moves zero bytes without an
    // error, so there is no errno to describe.
    case ERROR_WRITE_FAULT: return "The device accepted no more data to write.";
    case ERROR_READ_FAULT: return "The data could not be read from the device.";
    case ERROR_GEN_FAILURE: return "The device or system reported a failure.";
    case ERROR_SHARING_VIOLATION: return "The file is in use by another opener.";
    // Comes from OverlappedOutcome when a read asked for bytes and got none; a read of zero bytes
    // stays a success.
    case ERROR_HANDLE_EOF: return "The end of the file has been reached.";
    case ERROR_FILE_EXISTS: return "The file already exists.";
    case ERROR_INVALID_PARAMETER: return "A parameter is not valid.";
    case ERROR_DISK_FULL: return "There is not enough space left on the disk.";
    case ERROR_INVALID_NAME: return "The file name is not valid or too long.";
    case ERROR_NO_MORE_SEARCH_HANDLES: return "The system cannot open any more files.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_BUSY: return "The device or resource is busy.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_DIRECTORY: return "A part of the path is not a directory.";
    case ERROR_DIRECTORY_NOT_SUPPORTED: return "The file is a directory.";
    case ERROR_OPERATION_ABORTED: return "The request was cancelled.";
    case ERROR_DISK_QUOTA_EXCEEDED: return "The disk quota has been exceeded.";
    case ERROR_PRIVILEGE_NOT_HELD: return "The operation is not permitted.";
    case ERROR_CANT_RESOLVE_FILENAME: return "The name cannot be resolved: too many symbolic links.";
    case ERROR_FILENAME_EXCED_RANGE: return "The file name is too long.";
    case ERROR_FILE_TOO_LARGE: return "The file would grow beyond the size allowed.";
    case ERROR_IO_INCOMPLETE: return "The overlapped request has not completed yet.";
    case ERROR_IO_PENDING: return "The overlapped request is in progress.";
    case ERROR_IO_DEVICE: return "The device reported an input/output error.";
    case ERROR_NOT_FOUND: return "No overlapped request of that record is in progress.";
    // Leaves the switch without an answer, so that the errno range below is tried before the code
    // counts as unknown.
    default: break;
  }
  // Both bounds are exclusive: ERROR_ERRNO_BASE itself would mean errno 0, which is no error. For
  // example, ERROR_ERRNO_BASE + 5 gives strerror_r the value 5, EIO.
  if (ErrorCode > ERROR_ERRNO_BASE && ErrorCode < ERROR_ERRNO_BASE + kErrnoSpan) {
    // Local to this call; the returned std::string copies the text before the buffer goes away.
    char Buf[256];
    // The GNU strerror_r: thread-safe, returns the text (in Buf or static).
    return strerror_r(static_cast<int>(ErrorCode - ERROR_ERRNO_BASE), Buf, sizeof Buf);
  }
  return "Unknown error " + std::to_string(ErrorCode);
}

}  // namespace Brimsels
