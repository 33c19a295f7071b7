#include <Brimsels/core/Brimsel.h>

#include <Brimsels/core/FirstFailure.h>
#include <Brimsels/platform/rtl/Check.h>

namespace Brimsels {

// Invariants between operations:
// - writer: Cursor + Remaining = Block.Data + Block.Size, and Remaining >= -OverflowRoom,
//   until the final flush, which leaves Remaining 0 (and Cursor where it was,
//   when the final block was empty);
// - reader: Cursor + Remaining = Block.Data + Block.Used;
// - the only memory a medium may hold is the worker's block; the engine
//   touches that block only while the worker is idle.
// StateHolds checks the first two where an operation ends; the caller's
// stores may take a writer's Remaining below 0, but never below -OverflowRoom, which
// WriterFlush checks where it finds them.

bool TBrimsel::StateHolds() const {
  BRIMSELS_CHECK(Kind != bkWriter || Finishing || Cursor + Remaining == Block.Data + Block.Size);
  BRIMSELS_CHECK(Kind != bkWriter || !Finishing ||
                 (Remaining == 0 && (Cursor == Block.Data + Block.Size || Cursor == Block.Data)));
  BRIMSELS_CHECK(Kind != bkWriter || Remaining >= -OverflowRoom);
  BRIMSELS_CHECK(Kind != bkReader || Cursor + Remaining == Block.Data + Block.Used);
  BRIMSELS_CHECK(Kind != bkReader || Remaining >= 0);
  return true;
}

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
    BRIMSELS_CHECK(StateHolds());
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
  BRIMSELS_CHECK(StateHolds());
  if (OnFlush.Assigned()) OnFlush(this);
}

void TBrimsel::WriterFlush() {
  // The stores past the end of the data area fit in its overflow room.
  BRIMSELS_CHECK(Remaining >= -OverflowRoom);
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
    BRIMSELS_CHECK(Worker->Pending == 0);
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
    BRIMSELS_CHECK(Worker->Pending == 0);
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
  TFirstFailure Failure;
  if (Kind == bkWriter && !Finishing) Failure.Run([this] { Flush(); });
  if (Worker != nullptr && Worker->Owned) {
    // The completion goes first, where it can still raise; the destructor
    // then has nothing left to wait for (or, after a failed completion,
    // copes without raising).
    Failure.Run([this] { Worker->Complete(); });
    delete Worker;
  }
  // The buffer's own block is never the one in flight.
  FreePageBlock(Block);
  Failure.Raise();
}

}  // namespace Brimsels
