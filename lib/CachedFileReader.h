// A reader buffer bound to an existing file; Open reads the first block.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Brimsel.h"
#include "platform/Win32.h"

struct TCachedFileReader : TBrimsel {
  std::string FileName;                  // the name passed to Open; emptied by Done
  HANDLE Handle = INVALID_HANDLE_VALUE;  // below 0: no file
  int64_t FileSize = 0;                  // the file's size when it was opened

  // Opens the file, prepares the buffer with one lead page and 64 data pages
  // and reads the first block; with Async, an owned overlapped worker reads
  // one block ahead. Raises EBrimsel "Cannot read file:\r%s" when the file
  // cannot be opened.
  void Open(const std::string& AFileName, bool Async);

  // Completes the read-ahead, releases the worker and the block, closes the
  // file and empties FileName.
  void Done();

  static int32_t FileReaderCallback(TBrimsel* Sender, void* Data, int32_t Size);
  static bool IsNT61OrLater();
  static int32_t GetSectorSize(const std::string& AFileName);
};
