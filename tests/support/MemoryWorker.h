// A transfer worker over a TMemoryMedium that records every start and wait
// with the memory it was given. While a transfer of its own block is in
// flight, the block is inaccessible (ProtectBlock): an engine that touches it
// before the wait kills the test. A reader's medium fills the memory at wait
// time, a writer's takes the bytes then, as a device would.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include <Brimsels/core/BrimselThread.h>
#include "support/MemoryMedium.h"

using Brimsels::TBrimsel;
using Brimsels::TBrimselThread;

struct TWorkerCall {
  enum TOp : uint8_t { Start, Wait };
  TOp Op;
  const void* Data;  // the memory handed to the medium
  int32_t Size;      // Start: the bytes asked; Wait: the bytes moved, -1 when it raised
  bool InBlock;      // Data is the worker's own block (started by Run)
};

class TMemoryWorker final : public TBrimselThread {
 public:
  TMemoryWorker(TBrimsel* AOwner, TMemoryMedium& AMedium, int32_t LeadPages, int32_t BufferPages);
  // Completes a transfer in flight; a block the medium is stuck with goes to
  // the medium instead of being freed.
  ~TMemoryWorker() override;

  void StartWrite(void* Data, int32_t Size) override;
  void StartRead(void* Data, int32_t Size) override;
  int32_t WaitWrite() override;
  int32_t WaitRead() override;

  // The last wait failed and the medium kept the block (TFault::Stuck).
  bool Stuck() const { return FStuck; }

  bool FinishDirectAtStart = false;  // a transfer of caller memory completes in its start (Pending 0)
  std::vector<TWorkerCall> Calls;

 private:
  void Start(void* Data, int32_t Size);
  int32_t Finish();

  TMemoryMedium& Medium;
  void* FData = nullptr;         // the memory of the transfer in flight
  int32_t FSize = 0;
  bool FInBlock = false;
  bool FCompleted = false;       // a transfer completes once; later waits see its outcome
  int32_t FCount = 0;
  std::exception_ptr FFailure;
  bool FStuck = false;
};
