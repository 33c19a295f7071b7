// The base class of the transfer workers: the bookkeeping and calling protocol
// of one transfer in flight over the worker's own block. A subclass supplies
// the transfer through the four virtual operations; no thread is created, the
// background work is the asynchronous I/O that a subclass starts and completes
// on the caller's thread.
#pragma once

#include <cstdint>

#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

struct TBrimsel;

class BRIMSELS_API TBrimselThread {
 public:
  // Stores Owner and allocates Block with AllocPageBlock(LeadPages, BufferPages).
  TBrimselThread(TBrimsel* Owner, int32_t LeadPages, int32_t BufferPages);

  // Completes a transfer still in flight (through the base's own operations:
  // a subclass completes its transfer in its own destructor, before this one
  // runs), then releases Block. Never throws. A subclass whose medium may
  // still hold Block after a failed completion sets Pending to 0 and
  // Block.Origin to nullptr first: the block is then leaked, never freed
  // under the medium.
  virtual ~TBrimselThread();

  TBrimselThread(const TBrimselThread&) = delete;
  TBrimselThread& operator=(const TBrimselThread&) = delete;

  // Starts the transfer of Block: a write of Block.Used bytes for a writer
  // owner, a read of Block.Size bytes for a reader owner.
  void Run();

  // Completes the transfer in flight and returns its count. A write that moved
  // other than Pending bytes raises the size error and leaves Pending as it
  // was; a read sets Block.Used to its count.
  int32_t Wait();

  // Transfers Size bytes between the medium and caller memory at Data,
  // synchronously, without using Block. Only while idle.
  int32_t TransferDirect(void* Data, int32_t Size);

  // Completes the transfer in flight, if there is one, raising its failure.
  // The buffer's Done takes this step before it destroys the worker, so that a
  // failure of the last transfer reaches the caller instead of a destructor.
  void Complete();

  bool Owned = false;         // the buffer that uses this worker frees it in its Done
  TBrimsel* Owner = nullptr;  // the buffer this worker serves; not owned
  TPageBlock Block;           // the worker's own block, exchanged with the owner's at each flush
  int32_t Pending = 0;        // byte count of the transfer in flight; 0 when idle

  // The transfer itself. The base start operations store Size in Pending and
  // raise the size error for Size <= 0; the base waits return 0.
  virtual void StartWrite(void* Data, int32_t Size);  // starts writing Size bytes from Data
  virtual void StartRead(void* Data, int32_t Size);   // starts reading up to Size bytes into Data
  virtual int32_t WaitWrite();                        // completes the write; the bytes written
  virtual int32_t WaitRead();                         // completes the read; the bytes read, fewer at the end
};

}  // namespace Brimsels
