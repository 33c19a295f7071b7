#include <Brimsels/core/FileBuffer.h>

#include <Brimsels/core/WinFileBufferFThread.h>

namespace Brimsels {

void PrepareFileBuffer(TBrimsel& Buffer, TBrimselKind Kind, HANDLE& Handle, bool Async,
                       int32_t SectorSize, TBrimselCallback Callback) {
  // A writer has no lead; a reader keeps one page for the carried tail.
  const uint8_t LeadPages = Kind == bkReader ? 1 : 0;
  TWinFileBufferFThread* AWorker = nullptr;
  try {
    if (Async) {
      AWorker = new TWinFileBufferFThread(&Buffer, Handle, LeadPages, SectorSize);
      AWorker->Owned = true;
    }
    Buffer.Prepare(Kind, LeadPages, BlockPages, Callback, AWorker);
  } catch (...) {
    // The worker's destructor completes a read still in flight before its
    // block goes; the buffer's block is never in flight (and a failed
    // Prepare has released it already, so releasing it again is harmless).
    delete AWorker;
    Buffer.Worker = nullptr;
    FreePageBlock(Buffer.Block);
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    throw;
  }
}

}  // namespace Brimsels
