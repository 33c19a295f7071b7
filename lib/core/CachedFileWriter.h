// A writer buffer bound to a file that Open creates (or truncates).
#pragma once

#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Writes a file front to back in blocks of 64 pages, synchronously or with
// one write in flight behind the block being filled.
struct BRIMSELS_API TCachedFileWriter : TBrimsel {
  std::string FileName;                  // the name passed to Open; emptied by Done
  HANDLE Handle = INVALID_HANDLE_VALUE;  // below 0: no file

  // Creates the file and prepares the buffer with 64 pages; with Async, an
  // owned overlapped worker writes each full block in the background. Raises
  // EBrimsel "Cannot create file:\r%s" when the file cannot be created. The
  // block and the worker are made before the file is opened, so an Open that
  // fails for want of them (EOutOfMemory) leaves an existing file as it was.
  void Open(const std::string& AFileName, bool Async);

  // Writes what is left, completes the last write, releases the worker and the
  // block, closes the file and empties FileName. A failure of the final write
  // is raised after the file has been closed.
  void Done();

  // Open for a file that is kept: created when it does not exist, and
  // written on behind its end. The file is opened with append access alone,
  // so each block lands at the end of the file as it is when it is written,
  // behind whatever other programs have appended meanwhile (the blocks are
  // at their multiples of the block size from the old end when nobody
  // does), and nothing ever cuts the file. Raises as Open raises.
  void OpenAppend(const std::string& AFileName, bool Async);
  // Append access alone (FILE_GENERIC_WRITE without FILE_WRITE_DATA): the
  // system puts every write at the end of the file as it is then, past what
  // other programs have appended meanwhile, whatever position the request
  // names.
  static constexpr DWORD AppendAccess = FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA);
  // Open (Append false) or OpenAppend (Append true) of a file that Opener
  // opens (with GENERIC_WRITE access, or AppendAccess for Append), instead
  // of CreateFileA of AFileName with FILE_FLAG_WRITE_THROUGH and no sharing;
  // AFileName is the name for messages. The block and the worker are made
  // before Opener is called. Raises as Open raises.
  void OpenThrough(const std::string& AFileName, bool Async, bool Append, const TFileOpener& Opener);

  // Done, and with Durable, the file's data written through to the device
  // (FlushFileBuffers) before the file is closed; a failure of that flush is
  // raised as a failed write is. A file that is no disk file and that the
  // system cannot flush (NUL, a console: ERROR_INVALID_FUNCTION,
  // ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED) holds nothing to flush,
  // which is no failure.
  void Done(bool Durable);

  // The synchronous transfer: one WriteFile of Size bytes at the file
  // position; a failed write raises the last-OS-error exception.
  static int32_t FileWriterCallback(TBrimsel* Sender, void* Data, int32_t Size);

  // The synchronous transfer of an appending writer (OpenAppend's, set in
  // place of FileWriterCallback), and of the face's writer on a file of the
  // caller's: one WriteFile of what of the Size bytes at Data has not reached
  // the file yet; a failed write raises the last-OS-error exception. The
  // system puts every write of an appending file at its end whatever the file
  // pointer says, and a pipe has no pointer, so the part of a failed write
  // that did land cannot be stepped back over: for the buffer's own block it
  // is kept in Landed instead, and the next transfer of that block (the retry
  // of a later flush, Done's, which starts again from the block's front)
  // leaves those bytes out. A file written at its pointer is served as well:
  // the pointer is then already behind what landed.
  static int32_t AppendWriterCallback(TBrimsel* Sender, void* Data, int32_t Size);
  // How many of the first bytes of the buffer's block reached the file in
  // its write that failed last (0: none, or that write went through); for
  // AppendWriterCallback.
  int32_t Landed = 0;
};

}  // namespace Brimsels
