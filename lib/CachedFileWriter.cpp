#include "lib/CachedFileWriter.h"

#include <exception>

#include "lib/OSError.h"
#include "lib/WinFileBufferFThread.h"
#include "platform/SysUtils.h"

namespace {
constexpr int32_t kBufferPages = 64;
}  // namespace

void TCachedFileWriter::Open(const std::string& AFileName, bool Async) {
  FileName = AFileName;
  DWORD Flags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN;
  if (Async) Flags |= FILE_FLAG_OVERLAPPED;
  Handle = CreateFileA(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, Flags, 0);
  if (!HandleIsFile(Handle)) throw EBrimsel(Format("Cannot create file:\r%s", {FileName}));

  // A caller never passes a failed Open to Done, so what Open acquired is
  // released here when a later step fails. Nothing is in flight yet.
  TWinFileBufferFThread* AWorker = nullptr;
  try {
    if (Async) {
      // SectorSize 0: every block is written straight from its own memory.
      AWorker = new TWinFileBufferFThread(this, Handle, 0, 0);
      AWorker->Owned = true;
    }
    PrepareWriter(kBufferPages, FileWriterCallback, AWorker);
  } catch (...) {
    delete AWorker;
    Worker = nullptr;
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    throw;
  }
}

void TCachedFileWriter::Done() {
  // The buffer's Done writes the last block and destroys the worker, which
  // completes the write in flight; only then may the handle go.
  std::exception_ptr Failure;
  try {
    TBrimsel::Done();
  } catch (...) {
    Failure = std::current_exception();
  }
  if (HandleIsFile(Handle)) {
    // A failed close of a file just written may mean lost data.
    SetLastError(ERROR_SUCCESS);
    const bool Closed = CloseHandle(Handle) != FALSE;
    Handle = INVALID_HANDLE_VALUE;
    if (!Closed && !Failure) {
      try {
        RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
      } catch (...) {
        Failure = std::current_exception();
      }
    }
  }
  FileName.clear();
  if (Failure) std::rethrow_exception(Failure);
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
