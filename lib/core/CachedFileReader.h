// A reader buffer bound to an existing file; Open reads the first block.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Reads a file front to back in blocks of 64 pages, synchronously or with
// one read ahead in flight.
struct BRIMSELS_API TCachedFileReader : TBrimsel {
  std::string FileName;                  // the name passed to Open; emptied by Done
  HANDLE Handle = INVALID_HANDLE_VALUE;  // below 0: no file
  int64_t FileSize = 0;                  // the file's size when it was opened

  // Opens the file, prepares the buffer with one lead page and 64 data pages
  // and reads the first block; with Async, an owned overlapped worker reads
  // one block ahead. Raises EBrimsel "Cannot read file:\r%s" when the file
  // cannot be opened. The reader takes a short block for the end of the
  // data, which holds only for a file whose size is known, so a pipe or a
  // device is refused ("Cannot read file, because it is no disk file:\r%s"),
  // and so is a file that reports no size yet holds data, as the files of
  // /proc do ("Cannot read file, because it holds more than its size
  // says:\r%s"); both close the file again.
  void Open(const std::string& AFileName, bool Async);

  // Open for a file of any kind: a disk file whose size is known is read as
  // Open reads it; a pipe, a device or a file that reports no size is read
  // synchronously, whatever Async says, each block filled up to the real end
  // of the data (StreamReaderCallback). FileSize is 0 for those. A disk file
  // no larger than one block is read synchronously too: a worker would have
  // nothing to read ahead.
  void OpenAny(const std::string& AFileName, bool Async);
  // OpenAny with StreamCallback as the transfer of a pipe, a device or a
  // file that reports no size (StreamReaderCallback, or ArrivalReaderCallback
  // for a caller that takes each read's bytes as they come).
  void OpenAny(const std::string& AFileName, bool Async, TBrimselCallback StreamCallback);

  // OpenAny(AFileName, Async, StreamCallback) of a file that Opener opens
  // with GENERIC_READ access (each time OpenAny opens it), instead of
  // CreateFileA of AFileName sharing reading; AFileName is the name for
  // messages.
  void OpenAnyThrough(const std::string& AFileName, bool Async, TBrimselCallback StreamCallback,
                      const TFileOpener& Opener);

  // Completes the read-ahead, releases the worker and the block, closes the
  // file and empties FileName.
  void Done();

  // The synchronous transfer: one ReadFile of Size bytes at the file
  // position; a failed read raises the last-OS-error exception.
  static int32_t FileReaderCallback(TBrimsel* Sender, void* Data, int32_t Size);
  // The transfer of a file read to its real end: ReadFile again and again
  // until Size bytes are in or a read brings none (a pipe whose writer has
  // closed its end is at its end too); a failed read raises.
  static int32_t StreamReaderCallback(TBrimsel* Sender, void* Data, int32_t Size);
  // The transfer of a file read as its data arrives: one ReadFile, whatever
  // it brings (a pipe gives what its writer has written so far), 0 only at
  // the end of the data (a pipe whose writer has gone too); a failed read
  // raises. The buffer takes a short block for the end as ever, so a caller
  // that reads with it takes the end only from a block that brought nothing,
  // and clears Finishing after any other.
  static int32_t ArrivalReaderCallback(TBrimsel* Sender, void* Data, int32_t Size);
  // Whether the system is NT 6.1 (Windows 7) or later; before it, the
  // asynchronous reader reads around the system cache.
  static bool IsNT61OrLater();
  // The bytes per sector of the volume that holds AFileName (on Linux: of
  // the folder that holds it); 0 when unknown.
  static int32_t GetSectorSize(const std::string& AFileName);

 private:
  // Opens the file with Flags (through Opener when there is one) and takes
  // its size; raises the open failure, and a disk file whose size cannot be
  // read raises the last-OS-error exception, the file closed again.
  void OpenHandle(DWORD Flags, const TFileOpener* Opener = nullptr);
  // Closes the file again and raises EBrimsel Fmt with FileName.
  [[noreturn]] void Refuse(const char* Fmt);
};

}  // namespace Brimsels
