/*
 * Turns a Win32 error code into text in three steps: a fixed sentence for the codes listed, the C
 * library's message for codes that carry an errno, and the bare number for the rest.
 */
#include "support/SystemText.h"

#include <cstring>

#include <Brimsels/platform/linux/Win32Errors.h>

std::string SystemText(DWORD Code) {
  // The listed codes return from here, so they take precedence over the errno range tested below.
  switch (Code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The file does not exist.";
    case ERROR_PATH_NOT_FOUND: return "A directory of the path does not exist.";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many files are open.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is not valid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "There is not enough memory for this operation.";
    case ERROR_WRITE_FAULT: return "The device accepted no more data to write.";
    case ERROR_READ_FAULT: return "The data could not be read from the device.";
    case ERROR_GEN_FAILURE: return "The device or system reported a failure.";
    case ERROR_SHARING_VIOLATION: return "The file is in use by another opener.";
    case ERROR_HANDLE_EOF: return "The end of the file has been reached.";
    case ERROR_FILE_EXISTS: return "The file already exists.";
    case ERROR_INVALID_PARAMETER: return "A parameter is not valid.";
    case ERROR_DISK_FULL: return "There is not enough space left on the disk.";
    case ERROR_INVALID_NAME: return "The file name is not valid or too long.";
    case ERROR_FILENAME_EXCED_RANGE: return "The file name is too long.";
    case ERROR_FILE_TOO_LARGE: return "The file would grow beyond the size allowed.";
    case ERROR_IO_INCOMPLETE: return "The overlapped request has not completed yet.";
    case ERROR_IO_PENDING: return "The overlapped request is in progress.";
    case ERROR_IO_DEVICE: return "The device reported an input/output error.";
    // The wording is about overlapped requests; a missing file or directory has its own codes
    // above.
    case ERROR_NOT_FOUND: return "No overlapped request of that record is in progress.";
    // Leaves the switch for the range test: ERROR_ERRNO_BASE + 2, for one, would give strerror(2),
    // the text for ENOENT.
    default: break;
  }
  // A code made of an errno reads as the C library's text of it.
  if (Code > ERROR_ERRNO_BASE && Code < ERROR_ERRNO_BASE + kErrnoSpan)
    return std::strerror(static_cast<int>(Code - ERROR_ERRNO_BASE));
  // Both bounds of the range are exclusive, so an unlisted code equal to ERROR_ERRNO_BASE or to
  // ERROR_ERRNO_BASE + kErrnoSpan ends here too.
  return "Unknown error " + std::to_string(Code);
}
