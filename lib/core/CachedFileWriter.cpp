#include <Brimsels/core/CachedFileWriter.h>

#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/core/FirstFailure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

// The buffer and, with Async, the worker (its block and its event), made
// before the file is opened: an open refused for want of any of them then
// leaves an existing file as it was, where CREATE_ALWAYS would have emptied
// it already. The worker learns its handle once the file is open.
void PrepareUnopened(TCachedFileWriter& Writer, bool Async) {
  // A NUL in the name would stop the system's name short, at another file's,
  // which the open would then empty.
  if (Writer.FileName.find('\0') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseOpenFailure("Cannot create file:\r%s", Writer.FileName);
  }
  TWinFileBufferFThread* AWorker = nullptr;
  try {
    if (Async) {
      AWorker = new TWinFileBufferFThread(&Writer, INVALID_HANDLE_VALUE, 0, 0);
      AWorker->Owned = true;
    }
    Writer.Prepare(bkWriter, 0, BlockPages, TCachedFileWriter::FileWriterCallback, AWorker);
  } catch (...) {
    delete AWorker;  // idle: nothing was ever started on it
    Writer.Worker = nullptr;
    FreePageBlock(Writer.Block);
    throw;
  }
}

// Binds the prepared buffer to the file just opened, or, when the open
// failed, releases it and raises the open's failure with its code.
void BindOrRaise(TCachedFileWriter& Writer) {
  if (HandleIsFile(Writer.Handle)) {
    if (Writer.Worker != nullptr) static_cast<TWinFileBufferFThread*>(Writer.Worker)->Handle = Writer.Handle;
    return;
  }
  const DWORD Code = GetLastError();
  delete Writer.Worker;
  Writer.Worker = nullptr;
  FreePageBlock(Writer.Block);
  SetLastError(Code);
  RaiseOpenFailure("Cannot create file:\r%s", Writer.FileName);
}

}  // namespace

void TCachedFileWriter::Open(const std::string& AFileName, bool Async) {
  OpenThrough(AFileName, Async, false, [&AFileName](DWORD Flags) {
    return CreateFileA(AFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       Flags | FILE_FLAG_WRITE_THROUGH, 0);
  });
}

void TCachedFileWriter::OpenAppend(const std::string& AFileName, bool Async) {
  OpenThrough(AFileName, Async, true, [&AFileName](DWORD Flags) {
    return CreateFileA(AFileName.c_str(), AppendAccess, 0, nullptr, OPEN_ALWAYS,
                       Flags | FILE_FLAG_WRITE_THROUGH, 0);
  });
}

void TCachedFileWriter::OpenThrough(const std::string& AFileName, bool Async, bool Append,
                                    const TFileOpener& Opener) {
  FileName = AFileName;
  DWORD Flags = FILE_FLAG_SEQUENTIAL_SCAN;
  if (Async) Flags |= FILE_FLAG_OVERLAPPED;
  // SectorSize 0: every block is written straight from its own memory.
  PrepareUnopened(*this, Async);
  Handle = Opener(Flags);
  BindOrRaise(*this);
  Landed = 0;
  if (!Append) return;
  Callback = AppendWriterCallback;
  // The writes go to the end wherever they ask to; the positions are kept
  // from the end found here all the same, so that each block's position is
  // where it lands when nobody else appends.
  LONG High = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD Low = SetFilePointer(Handle, 0, &High, FILE_END);
  if (Low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    const DWORD Code = GetLastError();
    delete Worker;
    Worker = nullptr;
    FreePageBlock(Block);
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    SetLastError(Code);
    RaiseOpenFailure("Cannot create file:\r%s", FileName);
  }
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

int32_t TCachedFileWriter::AppendWriterCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  auto* const Writer = static_cast<TCachedFileWriter*>(Sender);
  // Only the buffer's own block is handed over again after a failure (a run
  // written straight from the caller's memory is not), and always from its
  // front: the bytes of it that are in the file already stay out.
  const bool OwnBlock = Data == Writer->Block.Data;
  const int32_t Skip = OwnBlock && Writer->Landed < Size ? Writer->Landed : 0;
  Writer->Landed = 0;
  const DWORD Asked = static_cast<DWORD>(Size - Skip);
  DWORD Written = 0;
  SetLastError(ERROR_SUCCESS);
  if (!WriteFile(Writer->Handle, static_cast<uint8_t*>(Data) + Skip, Asked, &Written, nullptr) ||
      Written != Asked) {
    const DWORD Code = GetLastError();
    // A count beyond the request would be a broken system; none of it is
    // taken as landed then.
    if (OwnBlock && Written <= Asked) Writer->Landed = Skip + static_cast<int32_t>(Written);
    SetLastError(Code);
    RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
  }
  return Size;
}

}  // namespace Brimsels
