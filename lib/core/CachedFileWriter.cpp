#include <Brimsels/core/CachedFileWriter.h>

#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/core/FirstFailure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

void TCachedFileWriter::Open(const std::string& AFileName, bool Async) {
  OpenThrough(AFileName, Async, false, [&AFileName](DWORD Flags) {
    return CreateFileA(AFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       Flags | FILE_FLAG_WRITE_THROUGH, 0);
  });
}

void TCachedFileWriter::OpenAppend(const std::string& AFileName, bool Async) {
  OpenThrough(AFileName, Async, true, [&AFileName](DWORD Flags) {
    return CreateFileA(AFileName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       Flags | FILE_FLAG_WRITE_THROUGH, 0);
  });
}

void TCachedFileWriter::OpenThrough(const std::string& AFileName, bool Async, bool Append,
                                    const TFileOpener& Opener) {
  FileName = AFileName;
  DWORD Flags = FILE_FLAG_SEQUENTIAL_SCAN;
  if (Async) Flags |= FILE_FLAG_OVERLAPPED;
  Handle = Opener(Flags);
  if (!HandleIsFile(Handle)) RaiseOpenFailure("Cannot create file:\r%s", FileName);
  if (!Append) {
    // SectorSize 0: every block is written straight from its own memory.
    PrepareFileBuffer(*this, bkWriter, Handle, Async, 0, FileWriterCallback);
    return;
  }
  // The synchronous writes go at the file pointer, the worker's at its own
  // position: both start at the end.
  LONG High = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD Low = SetFilePointer(Handle, 0, &High, FILE_END);
  if (Low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    const DWORD Code = GetLastError();
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    SetLastError(Code);
    RaiseOpenFailure("Cannot create file:\r%s", FileName);
  }
  PrepareFileBuffer(*this, bkWriter, Handle, Async, 0, FileWriterCallback);
  if (Worker != nullptr) {
    OVERLAPPED& At = static_cast<TWinFileBufferFThread*>(Worker)->Overlapped;
    At.Offset = Low;
    At.OffsetHigh = static_cast<DWORD>(High);
  }
}

void TCachedFileWriter::Done() { Done(false); }

void TCachedFileWriter::Done(bool Durable) {
  // The buffer's Done writes the last block and destroys the worker, which
  // completes the write in flight; only then may the handle go.
  TFirstFailure Failure;
  Failure.Run([this] { TBrimsel::Done(); });
  if (Durable && HandleIsFile(Handle) && !Failure.Failed()) {
    SetLastError(ERROR_SUCCESS);
    if (!FlushFileBuffers(Handle)) {
      // A device with nothing to flush refuses the call, and the data went
      // through all the same: Windows says ERROR_INVALID_FUNCTION (NUL) or
      // ERROR_INVALID_HANDLE (a console), wine ERROR_ACCESS_DENIED (NUL).
      const DWORD Code = GetLastError();
      const bool NothingToFlush =
          (Code == ERROR_INVALID_FUNCTION || Code == ERROR_INVALID_HANDLE || Code == ERROR_ACCESS_DENIED) &&
          GetFileType(Handle) != FILE_TYPE_DISK;
      SetLastError(Code);
      if (!NothingToFlush) Failure.Run([] { RaiseLastOSErrorOr(ERROR_WRITE_FAULT); });
    }
  }
  if (HandleIsFile(Handle)) {
    // A failed close of a file just written may mean lost data.
    SetLastError(ERROR_SUCCESS);
    const bool Closed = CloseHandle(Handle) != FALSE;
    Handle = INVALID_HANDLE_VALUE;
    if (!Closed) Failure.Run([] { RaiseLastOSErrorOr(ERROR_WRITE_FAULT); });
  }
  FileName.clear();
  Failure.Raise();
}

int32_t TCachedFileWriter::FileWriterCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  DWORD Written = 0;
  // A short count that the platform gives no cause for still must not read
  // as success, hence the cleared code and the fallback.
  SetLastError(ERROR_SUCCESS);
  const HANDLE Handle = static_cast<TCachedFileWriter*>(Sender)->Handle;
  if (!WriteFile(Handle, Data, static_cast<DWORD>(Size), &Written, nullptr) ||
      Written != static_cast<DWORD>(Size)) {
    // The buffer keeps the whole block after a failure, and a later flush
    // (Done's) writes it again from its start. The file pointer goes back
    // over the part that did reach the file, so that no byte is written twice
    // and the file stays an unbroken prefix of what was written.
    const DWORD Code = GetLastError();
    if (Written != 0) {
      LONG High = -1;
      SetFilePointer(Handle, -static_cast<LONG>(Written), &High, FILE_CURRENT);
    }
    SetLastError(Code);
    RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
  }
  return Size;
}

}  // namespace Brimsels
