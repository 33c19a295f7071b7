#include "lib/Brimsel.h"

#include <exception>

// Invariants between operations:
// - writer: Cursor + Remaining = Block.Data + Block.Size, and Remaining >= -4096;
// - reader: Cursor + Remaining = Block.Data + Block.Used;
// - the only memory a medium may hold is the worker's block; the engine
//   touches that block only while the worker is idle.

const char* const KindVerbs[2] = {"read", "write"};
const char* const KindNouns[2] = {"reader", "writer"};

void TBrimsel::RaiseSizeError(TBrimselKind AKind, int32_t Count) {
  throw EBrimsel(Format("Cannot %s %d bytes", {KindVerbs[AKind], Count}));
}

void TBrimsel::RaiseFinishingError(TBrimselKind AKind, const char* Action) {
  throw EBrimsel(Format("Cannot %s, because %s is already finishing", {Action, KindNouns[AKind]}));
}

void TBrimsel::Prepare(TBrimselKind AKind, int32_t LeadPages, int32_t BufferPages,
                       TBrimselCallback ACallback, TBrimselThread* AWorker) {
  AllocPageBlock(LeadPages, BufferPages, Block);
  Worker = AWorker;
  Kind = AKind;
  Callback = ACallback;
  Finishing = false;
  FlushCount = 0;
  OnFlush = TBrimselEvent{};
  if (Kind == bkWriter) {
    Cursor = Block.Data;
    Remaining = Block.Size;
    return;
  }
  Cursor = Block.Data + Block.Size;
  Remaining = 0;
  // A failed first read leaves nothing for Done (there is no Done after a
  // failed Prepare), so the block goes here. It is never the one in flight;
  // the worker stays with whoever created it.
  try {
    Flush();
  } catch (...) {
    FreePageBlock(Block);
    throw;
  }
}

void TBrimsel::PrepareWriter(int32_t BufferPages, TBrimselCallback ACallback, TBrimselThread* AWorker) {
  Prepare(bkWriter, 0, BufferPages, ACallback, AWorker);
}

void TBrimsel::PrepareReader(int32_t BufferPages, TBrimselCallback ACallback, TBrimselThread* AWorker) {
  Prepare(bkReader, 1, BufferPages, ACallback, AWorker);
}

void TBrimsel::Flush() {
  if (Finishing) RaiseFinishingError(Kind, "flush");
  ++FlushCount;
  if (Kind == bkWriter)
    WriterFlush();
  else
    ReaderFlush();
  if (OnFlush.Assigned()) OnFlush(this);
}

void TBrimsel::WriterFlush() {
  Block.Used = Block.Size;
  const bool Final = Remaining > 0;
  if (Final) {
    // A partly filled block is the last one.
    Block.Used = Block.Size - Remaining;
    Finishing = true;
    Remaining = 0;
    if (Block.Used == 0) return;
  }
  if (Worker != nullptr) {
    // The previous block's write must be over before its block comes back.
    if (Worker->Pending != 0) Worker->Wait();
    SwapPageBlocks(Block, Worker->Block);
    // The overflow leaves the full block before the medium gets it.
    if (Remaining < 0) CarryOverflow(Block, Worker->Block, -Remaining);
    Worker->Run();
  } else {
    if (Callback(this, Block.Data, Block.Used) != Block.Used) RaiseSizeError(bkWriter, Block.Used);
    if (Remaining < 0) CarryOverflow(Block, Block, -Remaining);
  }
  if (Final) {
    // A finished writer has no room: a cursor store would be lost, and the
    // inline Write relies on Remaining 0 to reach its finishing test.
    Cursor = Block.Data + Block.Size;
    return;
  }
  Cursor = Block.Data - Remaining;
  Remaining += Block.Size;
}

void TBrimsel::ReaderFlush() {
  if (Remaining < 0) Remaining = 0;
  if (Worker != nullptr) {
    // The first flush (from Prepare) starts the first read; every other read
    // was started by the flush before.
    if (FlushCount == 1) Worker->Run();
    if (Worker->Wait() != Worker->Block.Size) Finishing = true;
    SwapPageBlocks(Block, Worker->Block);
    // The consumed block is idle now; its unread end goes in front of the new
    // data before the next read is started into it.
    if (Remaining > 0) CarryTail(Block, Worker->Block, Remaining);
    if (!Finishing) Worker->Run();
  } else {
    if (Remaining > 0) CarryTail(Block, Block, Remaining);
    const int32_t Count = Callback(this, Block.Data, Block.Size);
    // A count outside the request is a broken medium, not the end of the data.
    if (static_cast<uint32_t>(Count) > static_cast<uint32_t>(Block.Size))
      RaiseSizeError(bkReader, Block.Size);
    Block.Used = Count;
    if (Count != Block.Size) Finishing = true;
  }
  Cursor = Block.Data - Remaining;
  Remaining += Block.Used;
}

void TBrimsel::Done() {
  std::exception_ptr Failure;  // the first failure; raised once everything is released
  if (Kind == bkWriter && !Finishing) {
    try {
      Flush();
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  if (Worker != nullptr && Worker->Owned) {
    // The completion goes first, where it can still raise; the destructor
    // then has nothing left to wait for (or, after a failed completion,
    // copes without raising).
    try {
      Worker->Complete();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
    delete Worker;
  }
  // The buffer's own block is never the one in flight.
  FreePageBlock(Block);
  if (Failure) std::rethrow_exception(Failure);
}
