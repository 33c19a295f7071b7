/*
 * StartWrite and StartRead call the base class and then Start, which records the transfer; both
 * waits go through Finish, where the medium moves the bytes. The first Finish stores a count or an
 * exception, and later waits replay it. The destructor completes a pending transfer before it
 * looks at FStuck, which Finish sets.
 */
#include "support/MemoryWorker.h"

#include <Brimsels/core/Brimsel.h>

using namespace Brimsels;

TMemoryWorker::TMemoryWorker(TBrimsel* AOwner, TMemoryMedium& AMedium, int32_t LeadPages,
                             int32_t BufferPages)
    : TBrimselThread(AOwner, LeadPages, BufferPages), Medium(AMedium) {}

TMemoryWorker::~TMemoryWorker() {
  if (Pending != 0) {
    try {
      Wait();
    } catch (...) {
      // reported by the owner's Done already
    }
    Pending = 0;
  }
  if (FStuck) {
    // The medium may still write here: leave the block to it, never free it.
    Medium.Hold(Block);
    Block.Origin = nullptr;
  }
}

void TMemoryWorker::StartWrite(void* Data, int32_t Size) {
  TBrimselThread::StartWrite(Data, Size);
  Start(Data, Size);
}

void TMemoryWorker::StartRead(void* Data, int32_t Size) {
  TBrimselThread::StartRead(Data, Size);
  Start(Data, Size);
}

int32_t TMemoryWorker::WaitWrite() { return Finish(); }

int32_t TMemoryWorker::WaitRead() { return Finish(); }

void TMemoryWorker::Start(void* Data, int32_t Size) {
  FData = Data;
  FSize = Size;
  FInBlock = Data == Block.Data;
  FCompleted = false;
  FFailure = nullptr;
  Calls.push_back({TWorkerCall::Start, Data, Size, FInBlock});
  if (FInBlock) {
    ProtectBlock(Block, true);
  } else if (FinishDirectAtStart) {
    Finish();
    Pending = 0;
  }
}

int32_t TMemoryWorker::Finish() {
  if (FCompleted) {
    if (FFailure) std::rethrow_exception(FFailure);
    return FCount;
  }
  FCompleted = true;
  // Asked before Transfer logs this call, or the answer would be about the next one. A stuck block
  // can stay protected because Transfer throws before copying.
  FStuck = FInBlock && Medium.NextFault() == TFault::Stuck;
  // Transfer copies through FData, so the block must be accessible by then.
  if (FInBlock && !FStuck) ProtectBlock(Block, false);
  try {
    FCount = Medium.Transfer(Owner->Kind, FData, FSize);
  } catch (...) {
    FFailure = std::current_exception();
    Calls.push_back({TWorkerCall::Wait, FData, -1, FInBlock});
    throw;
  }
  Calls.push_back({TWorkerCall::Wait, FData, FCount, FInBlock});
  return FCount;
}
