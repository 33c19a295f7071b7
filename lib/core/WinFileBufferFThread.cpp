#include <Brimsels/core/WinFileBufferFThread.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/rtl/Check.h>

namespace Brimsels {

// Invariant: Offset/OffsetHigh is the file position right behind the bytes of
// every completed request, and at most one request is in flight.

namespace {

// The position in Ov as one number, and back.
uint64_t PositionOf(const OVERLAPPED& Ov) {
  return (static_cast<uint64_t>(Ov.OffsetHigh) << 32) | Ov.Offset;
}

// ERROR_OPERATION_ABORTED: a request cancelled, here by the end of the
// thread that started it.
constexpr DWORD kOperationAborted = 995;

// How long a destructor watches a cancelled request before it leaves the
// worker to it.
constexpr std::chrono::seconds kSettleTime{2};

// The worker whose destructor has just left it to the system, for its
// operator delete.
thread_local const void* TLeftToTheSystem = nullptr;

void SetPosition(OVERLAPPED& Ov, uint64_t Position) {
  Ov.Offset = static_cast<DWORD>(Position);
  Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);
}

// Only the start of the memory is tested; SectorSize 0 asks for nothing.
bool IsAligned(const void* Data, int32_t SectorSize) {
  return SectorSize == 0 ||
         (reinterpret_cast<uintptr_t>(Data) & static_cast<uintptr_t>(SectorSize - 1)) == 0;
}

}  // namespace

TWinFileBufferFThread::TWinFileBufferFThread(TBrimsel* AOwner, HANDLE AHandle, uint8_t LeadPages,
                                             int32_t ASectorSize)
    : TBrimselThread(AOwner, LeadPages, BlockPages),
      Handle(AHandle),
      SectorSize(ASectorSize),
      Overlapped{} {
  // The block is allocated by the base before the event exists, so a failed
  // allocation leaves nothing behind; a failed event is raised with its cause,
  // and the base's destructor then releases the block.
  SetLastError(ERROR_SUCCESS);
  Overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (Overlapped.hEvent == HANDLE{} || !HandleIsFile(Overlapped.hEvent)) {
    Overlapped.hEvent = HANDLE{};
    RaiseLastOSErrorOr(ERROR_NOT_ENOUGH_MEMORY);
  }
}

TWinFileBufferFThread::~TWinFileBufferFThread() {
  if (Pending != 0) {
    try {
      Wait();
    } catch (...) {
      // The owner's Done has raised this failure already (through Complete);
      // a destructor can only drop it.
    }
    Pending = 0;  // completed or abandoned: the base has nothing left to wait for
  }
  if (!Settled()) {
    // The system may still write into the record, which is part of this
    // object, and into the block, and signal the event: all of them are left
    // to it, and operator delete keeps the object's memory.
    Block.Origin = nullptr;
    TLeftToTheSystem = this;
    return;
  }
  FreePageBlock(Block);
  // The request is over: nothing waits on the event any more.
  CloseHandle(Overlapped.hEvent);
}

void* TWinFileBufferFThread::operator new(std::size_t Size) { return ::operator new(Size); }

void TWinFileBufferFThread::operator delete(void* P) noexcept {
  // Called right after the destructor, on its thread.
  if (P != nullptr && P == TLeftToTheSystem) {
    TLeftToTheSystem = nullptr;
    return;
  }
  ::operator delete(P);
}

bool TWinFileBufferFThread::Idle() const {
  // A refused request never started: its record reads STATUS_PENDING for
  // good (the start set it, and a refusal writes nothing back), yet the
  // system holds nothing of it.
  return Refusal != ERROR_SUCCESS || HasOverlappedIoCompleted(&Overlapped);
}

bool TWinFileBufferFThread::Settled() {
  if (Idle()) return true;
  // A wait that failed with the request still running (its event gone, say)
  // cannot be asked again: the request is cancelled and its record watched.
  // Where the system finds no request of the record to cancel, none is in
  // flight, whatever the record reads. A request that cannot be cancelled
  // ends when its device lets it, or not at all.
  if (!CancelIoEx(Handle, &Overlapped) && GetLastError() == ERROR_NOT_FOUND) return true;
  const auto Deadline = std::chrono::steady_clock::now() + kSettleTime;
  while (!HasOverlappedIoCompleted(&Overlapped) && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return HasOverlappedIoCompleted(&Overlapped);
}

void TWinFileBufferFThread::Issue(bool IsWrite, void* Data, int32_t Size) {
  // At most one request in flight: the record's last request is over, or was
  // refused.
  BRIMSELS_CHECK(Idle());
  // No count: with a record the count comes from GetResult, and the system
  // may write it late into memory that is gone by then.
  const BOOL Started = IsWrite ? WriteFile(Handle, Data, static_cast<DWORD>(Size), nullptr, &Overlapped)
                               : ReadFile(Handle, Data, static_cast<DWORD>(Size), nullptr, &Overlapped);
  const DWORD Code = Started ? ERROR_SUCCESS : GetLastError();
  // Completed at once or in flight: the record carries the outcome. Refused
  // at once (a full disk, a locked range, a read at the end of the file):
  // nothing started, and the record is no outcome of anything.
  Refusal = Code == ERROR_IO_PENDING ? ERROR_SUCCESS : Code;
  IssuedData = static_cast<uint8_t*>(Data);
  IssuedSize = static_cast<DWORD>(Size);
  IssuedWrite = IsWrite;
  Starter = std::this_thread::get_id();
}

bool TWinFileBufferFThread::Elsewhere() const {
  const DWORD Code = GetLastError();
  const bool Other = Starter != std::this_thread::get_id();
  SetLastError(Code);
  return Other;
}

int32_t TWinFileBufferFThread::GetResult() {
  DWORD Count = 0;
  // A stale code (the ERROR_IO_PENDING of the start) must not pass for the
  // cause of a failure or of a short count.
  SetLastError(ERROR_SUCCESS);
  bool Ok;
  if (Refusal != ERROR_SUCCESS) {
    // Kept until the next start: asked again, the wait must fail the same
    // way, where the record would pass off the previous request's outcome.
    SetLastError(Refusal);
    Ok = false;
  } else {
    Ok = GetOverlappedResult(Handle, &Overlapped, &Count, TRUE) != FALSE;
    // Cancelled because the thread that started it has ended (the object was
    // handed to this thread): the block is still here, so what the request
    // had not moved is started again from this thread, at its place. A
    // cancellation seen by the thread that started it is reported.
    const uint64_t Start = PositionOf(Overlapped);
    uint8_t* const Data = IssuedData;
    const DWORD Size = IssuedSize;
    const bool IsWrite = IssuedWrite;
    DWORD Before = 0;
    // The code is taken before the thread's id is asked for: that may reset
    // the last error (TlsGetValue does).
    while (!Ok && GetLastError() == kOperationAborted && Count < Size - Before && Elsewhere()) {
      Before += Count;
      Count = 0;
      SetPosition(Overlapped, Start + Before);
      Issue(IsWrite, Data + Before, static_cast<int32_t>(Size - Before));
      SetLastError(Refusal);
      Ok = Refusal == ERROR_SUCCESS && GetOverlappedResult(Handle, &Overlapped, &Count, TRUE) != FALSE;
    }
    if (!Ok) {
      const DWORD Code = GetLastError();
      Count += Before;
      SetPosition(Overlapped, Start);
      SetLastError(Code);
    } else {
      Count += Before;
      SetPosition(Overlapped, Start);
    }
  }
  if (!Ok) {
    // A read at or past the end of the file fails with ERROR_HANDLE_EOF:
    // that is the end of the data, which the reader learns from a count of 0.
    if (Owner->Kind == bkWriter || GetLastError() != ERROR_HANDLE_EOF)
      RaiseLastOSErrorOr(Owner->Kind == bkWriter ? ERROR_WRITE_FAULT : ERROR_READ_FAULT);
    Count = 0;
  }
  SetPosition(Overlapped, PositionOf(Overlapped) + Count);
  return static_cast<int32_t>(Count);
}

void TWinFileBufferFThread::StartWrite(void* Data, int32_t Size) {
  TBrimselThread::StartWrite(Data, Size);
  if (IsAligned(Data, SectorSize)) {
    Issue(true, Data, Size);
    return;
  }
  // Staged: whole pieces of the block's size through the worker's aligned
  // block, each completed before the next; the last one stays in flight when
  // it is the only one.
  const int32_t B = Block.Size;
  const auto* Src = static_cast<const uint8_t*>(Data);
  int32_t Left = Size;
  const bool Several = Left > B;
  while (Left > B) {
    std::memmove(Block.Data, Src, static_cast<size_t>(B));
    Issue(true, Block.Data, B);
    if (GetResult() != B) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
    Src += B;
    Left -= B;
  }
  std::memmove(Block.Data, Src, static_cast<size_t>(Left));
  Issue(true, Block.Data, Left);
  if (!Several) return;
  if (GetResult() != Left) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
  Pending = 0;
}

void TWinFileBufferFThread::StartRead(void* Data, int32_t Size) {
  TBrimselThread::StartRead(Data, Size);
  if (IsAligned(Data, SectorSize)) {
    Issue(false, Data, Size);
    return;
  }
  // Staged: every piece, the last included, must deliver a whole block, so
  // only whole blocks that the file holds can be read this way.
  const int32_t B = Block.Size;
  const int32_t Pieces = (Size - 1) / B + 1;
  auto* Dst = static_cast<uint8_t*>(Data);
  int32_t Left = Size;
  const auto PieceError = [&] {
    TBrimsel::RaiseSizeError(bkReader, static_cast<int32_t>(int64_t{Size % B} + int64_t{Pieces} * B));
  };
  while (Left > B) {
    Issue(false, Block.Data, B);
    if (GetResult() != B) PieceError();
    std::memmove(Dst, Block.Data, static_cast<size_t>(B));
    Dst += B;
    Left -= B;
  }
  Issue(false, Block.Data, Left);
  if (GetResult() != B) PieceError();
  std::memmove(Dst, Block.Data, static_cast<size_t>(Left));
  Pending = 0;
}

int32_t TWinFileBufferFThread::WaitWrite() {
  const int32_t Count = GetResult();
  if (Count != Pending) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
  return Count;
}

int32_t TWinFileBufferFThread::WaitRead() { return GetResult(); }

}  // namespace Brimsels
