#include <cstring>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/platform/rtl/Check.h>

namespace Brimsels {

// The out-of-line part of Write: a run that fills the block exactly, a run
// that does not fit, and the finished writer. The bytes reach the medium in
// the order written, and every transfer but the final flush covers whole
// blocks, so each one starts at a multiple of the block size.
TBrimsel::TWritePlace TBrimsel::WriteLong(const void* Data, int32_t Size) {
  if (Finishing) RaiseFinishingError(bkWriter, "write data");
  // Cursor stores that ran past the end without a flush: pass the full block
  // on first (carrying the overflow), so that the run lands behind it.
  if (Remaining < 0) Flush();

  auto* From = static_cast<const uint8_t*>(Data);
  if (Size <= Remaining) {
    std::memcpy(Cursor, From, static_cast<size_t>(Size));
    Cursor += Size;
    Remaining -= Size;
    if (Remaining == 0) Flush();
    BRIMSELS_CHECK(StateHolds());
    return {Cursor, Remaining};
  }

  // Top up the block and flush it. A writer's first block always goes through
  // the buffer, even when it is empty; a later empty block is skipped.
  if (Cursor != Block.Data || FlushCount == 0) {
    std::memcpy(Cursor, From, static_cast<size_t>(Remaining));
    Cursor += Remaining;
    From += Remaining;
    Size -= Remaining;
    Remaining = 0;
    Flush();
  }

  // Whole blocks go straight from the caller's memory to the medium, after
  // the block in flight, and never through the buffer.
  if (Size >= Block.Size) {
    if (Worker != nullptr && Worker->Pending != 0) Worker->Wait();
    BRIMSELS_CHECK(Worker == nullptr || Worker->Pending == 0);
    const int32_t Blocks = Size / Block.Size;
    const int32_t Bytes = Blocks * Block.Size;
    void* Run = const_cast<uint8_t*>(From);  // only read: the medium is written
    const int32_t Moved =
        Worker != nullptr ? Worker->TransferDirect(Run, Bytes) : Callback(this, Run, Bytes);
    if (Moved != Bytes) RaiseSizeError(bkWriter, Bytes);
    From += Bytes;
    Size -= Bytes;
    FlushCount += Blocks;
    if (OnFlush.Assigned()) OnFlush(this);
  }

  if (Size != 0) {
    std::memcpy(Cursor, From, static_cast<size_t>(Size));
    Cursor += Size;
    Remaining -= Size;
  }
  BRIMSELS_CHECK(StateHolds());
  return {Cursor, Remaining};
}

}  // namespace Brimsels
