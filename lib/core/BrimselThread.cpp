#include <Brimsels/core/BrimselThread.h>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/platform/rtl/Check.h>

namespace Brimsels {

// Invariant: Pending is 0 exactly when no transfer has been started since the
// last successful Wait; a failed Wait leaves it as it was.
//
// A subclass whose medium may still hold Block after a failed completion (the
// transfer is still in flight and cannot be cancelled) sets Pending to 0 and
// Block.Origin to nullptr in its own destructor: the block is then leaked
// rather than freed under the medium's feet, and this destructor has nothing
// left to wait for or to release.

TBrimselThread::TBrimselThread(TBrimsel* AOwner, int32_t LeadPages, int32_t BufferPages)
    : Owner(AOwner) {
  AllocPageBlock(LeadPages, BufferPages, Block);
}

TBrimselThread::~TBrimselThread() {
  if (Pending != 0) {
    try {
      Wait();
    } catch (...) {
      // A destructor cannot report; the buffer's Done reported this failure
      // already through Complete.
    }
  }
  FreePageBlock(Block);
}

void TBrimselThread::Run() {
  if (Pending != 0) throw EBrimsel("Thread is already running");
  if (Owner->Kind == bkWriter)
    StartWrite(Block.Data, Block.Used);
  else
    StartRead(Block.Data, Block.Size);
}

int32_t TBrimselThread::Wait() {
  if (Pending == 0) throw EBrimsel("Thread is already stoped");
  int32_t Count;
  if (Owner->Kind == bkWriter) {
    Count = WaitWrite();
    if (Count != Pending) TBrimsel::RaiseSizeError(bkWriter, Pending);
  } else {
    Count = WaitRead();
    // A short read is the end of the data; a count outside the request is a
    // broken medium, and passing it on would expose bytes nobody read.
    if (static_cast<uint32_t>(Count) > static_cast<uint32_t>(Pending))
      TBrimsel::RaiseSizeError(bkReader, Pending);
    Block.Used = Count;
  }
  Pending = 0;
  BRIMSELS_CHECK(Count >= 0 && Block.Used <= Block.Size);
  return Count;
}

int32_t TBrimselThread::TransferDirect(void* Data, int32_t Size) {
  if (Pending != 0) throw EBrimsel("Thread is already running");
  int32_t Count;
  // A start operation may have finished the transfer at once (Pending 0).
  if (Owner->Kind == bkWriter) {
    StartWrite(Data, Size);
    Count = Pending == 0 ? Size : WaitWrite();
  } else {
    StartRead(Data, Size);
    Count = Pending == 0 ? Size : WaitRead();
  }
  Pending = 0;
  return Count;
}

void TBrimselThread::Complete() {
  if (Pending != 0) Wait();
}

void TBrimselThread::StartWrite(void*, int32_t Size) {
  Pending = Size;
  if (Size <= 0) TBrimsel::RaiseSizeError(Owner->Kind, Size);
}

void TBrimselThread::StartRead(void*, int32_t Size) {
  Pending = Size;
  if (Size <= 0) TBrimsel::RaiseSizeError(Owner->Kind, Size);
}

int32_t TBrimselThread::WaitWrite() { return 0; }

int32_t TBrimselThread::WaitRead() { return 0; }

}  // namespace Brimsels
