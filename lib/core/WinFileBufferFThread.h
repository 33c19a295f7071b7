// The overlapped file worker: moves blocks between memory and an open file
// handle with one overlapped request at a time, at its own 64-bit file
// position, and stages memory that is not sector-aligned through its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include <Brimsels/core/BrimselThread.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

class BRIMSELS_API TWinFileBufferFThread final : public TBrimselThread {
 public:
  // Creates the event and allocates a block of 64 data pages with LeadPages
  // lead pages. SectorSize is 0 (no alignment asked) or a power of two. An
  // event that cannot be made raises the last-OS-error exception, with
  // nothing left behind.
  TWinFileBufferFThread(TBrimsel* AOwner, HANDLE AHandle, uint8_t LeadPages, int32_t ASectorSize);

  // Completes the request in flight, releases the block, closes the event.
  // Never throws; the handle stays open. A request the system refused at once
  // was never in flight, so nothing is waited for. A request that a failed
  // wait left in flight is cancelled and waited for (unless the system finds
  // none to cancel); one that still does not end leaves the whole worker
  // (record, block and event) to the system, never freed.
  ~TWinFileBufferFThread() override;

  // Frees a worker, except one that its destructor left to the system.
  static void* operator new(std::size_t Size);
  static void operator delete(void* P) noexcept;

  // Waits for the request in flight, moves the file position past it and
  // returns its count; a failed request raises the last-OS-error exception.
  int32_t GetResult();

  // Start one overlapped request at the worker's file position; memory that
  // is not aligned to SectorSize is staged through Block.
  void StartWrite(void* Data, int32_t Size) override;
  void StartRead(void* Data, int32_t Size) override;
  // GetResult for the request in flight.
  int32_t WaitWrite() override;
  int32_t WaitRead() override;

  HANDLE Handle;          // the file of every request; never closed here
  int32_t SectorSize;     // alignment the memory of a request must have; 0 = none
  OVERLAPPED Overlapped;  // the one request record; Offset/OffsetHigh: position of the next request
  DWORD Refusal = 0;      // the code of a request the system refused at once, for its waits; 0: none
  // The request in flight as it was started, and the thread that started
  // it: Windows cancels a thread's requests when the thread ends, and a wait
  // on another thread then starts what is left of it again.
  uint8_t* IssuedData = nullptr;
  DWORD IssuedSize = 0;
  bool IssuedWrite = false;
  std::thread::id Starter;

 private:
  // Starts one request of Size bytes at Data. A request the system refuses
  // at once is not in flight, and its record tells nothing: the start set
  // Internal to STATUS_PENDING and a refusal never writes it back. The
  // refusal is kept in Refusal for its waits instead.
  void Issue(bool IsWrite, void* Data, int32_t Size);

  // True while no request of the record is in flight: the last one has
  // completed, or was refused.
  bool Idle() const;

  // True when the calling thread is not the one that started the request;
  // the last error is kept.
  bool Elsewhere() const;

  // True once no request of the record is in flight: one still running is
  // cancelled and given a while to end.
  bool Settled();
};

}  // namespace Brimsels
