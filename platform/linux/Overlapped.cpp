// Overlapped requests: started by ReadFile/WriteFile with an OVERLAPPED
// record, completed by GetOverlappedResult. The record itself carries the
// outcome (Internal = status, InternalHigh = count), so asking again for a
// completed request gives the same answer, and nothing is allocated per
// request.
#include <Brimsels/platform/linux/Overlapped.h>

#include <unistd.h>

#include <cstdint>

#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/IoBackendSelect.h>
#include <Brimsels/platform/linux/IoThread.h>
#include <Brimsels/platform/linux/MonotonicClock.h>
#include <Brimsels/platform/linux/Preallocate.h>
#include <Brimsels/platform/linux/SyncIo.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/UringRing.h>
#include <Brimsels/platform/linux/Win32File.h>
#include <Brimsels/platform/linux/WaitHabit.h>

namespace Brimsels::Win32 {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

void StoreOutcome(OVERLAPPED* Ov, DWORD Code, DWORD Count) {
  Ov->InternalHigh = Count;
  Ov->Internal = Code;
}

// The handle whose requests the calling thread last handed to an I/O thread,
// and when: a caller that streams one file through an I/O thread while it
// starts another handle's requests (a copy) keeps two I/O threads and itself
// busy.
struct TStream {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  int64_t At = 0;
};
thread_local TStream GStream;

// A stream that handed a request over this recently is still going: a
// stream's requests follow each other within a block's time, tens of
// microseconds, and a few milliseconds leave room for a caller that lost its
// CPU a while.
constexpr int64_t kStreamGoingNs = 5000000;

bool StreamsOtherHandle(HANDLE Handle, int64_t Now) {
  return GStream.Handle != INVALID_HANDLE_VALUE && GStream.Handle != Handle && Now - GStream.At < kStreamGoingNs;
}

void NoteStream(HANDLE Handle, int64_t Now) { GStream = TStream{Handle, Now}; }

BOOL Pending(DWORD* Transferred) {
  if (Transferred != nullptr) *Transferred = 0;
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

}  // namespace

BOOL StartOverlapped(HANDLE Handle, void* Buf, DWORD Count, DWORD* Transferred, OVERLAPPED* Ov,
                     bool IsWrite) {
  const uint64_t Offset = Ov->Offset | (static_cast<uint64_t>(Ov->OffsetHigh) << 32);
  // Starting a record that is still in flight would lose the first outcome.
  if (iothread::Owns(Ov) || uring::Owns(Ov)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  const THandleMode Mode = HandleMode(Handle);
  if (InheritedHandle(Mode)) {
    if (Transferred != nullptr) *Transferred = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Mode == THandleMode::Sync) {
    DWORD Done = 0;
    DWORD Code = ERROR_INVALID_PARAMETER;
    if (Offset <= kMaxOffset) {
      if (IsWrite) ReserveAhead(Handle, Offset, Offset + Count);
      Code = SyncTransfer(Handle, IsWrite, Buf, Count, static_cast<int64_t>(Offset), &Done);
      Code = OverlappedOutcome(IsWrite, Count, Done, Code);
    }
    StoreOutcome(Ov, Code, Done);
    if (Transferred != nullptr) *Transferred = Done;
    if (Code != ERROR_SUCCESS) {
      SetLastError(Code);
      return FALSE;
    }
    sys::Lseek(Handle, static_cast<off_t>(Offset + Done), SEEK_SET);  // the pointer follows, as on Windows
    return TRUE;
  }

  if (Offset > kMaxOffset) {
    StoreOutcome(Ov, ERROR_INVALID_PARAMETER, 0);
    return Pending(Transferred);
  }
  const bool Unbuffered = Mode == THandleMode::OverlappedUnbuffered;
  // Only a disk file's transfer surely ends without its caller's help: a
  // pipe's read made at once could wait for a write its caller has yet to make.
  const bool AtOnce =
      Mode == THandleMode::Overlapped && RememberedFileType(Handle) == FILE_TYPE_DISK && WaitsAtOnce(Handle);
  const int64_t Now = MonotonicNs();
  const TIoBackend Backend = ChooseIoBackend(Unbuffered, AtOnce, StreamsOtherHandle(Handle, Now));
  // An I/O thread reserves the space itself, beside its caller.
  if (Backend == TIoBackend::Thread && iothread::Start(Ov, Handle, Buf, Count, Offset, IsWrite)) {
    NoteStream(Handle, Now);
    return Pending(Transferred);
  }
  if (IsWrite) ReserveAhead(Handle, Offset, Offset + Count);
  switch (Backend) {
    case TIoBackend::Thread:
      break;  // no I/O thread to be had: made here, as on the fallback
    case TIoBackend::Uring:
      NoteRingUse(Handle);
      uring::Start(Ov, Handle, Buf, Count, Offset, IsWrite);
      return Pending(Transferred);
    case TIoBackend::Sync:
      break;
  }
  // The fallback makes the transfer now and keeps its outcome for the wait.
  Ov->Internal = STATUS_PENDING;
  DWORD Done = 0;
  const DWORD Code = SyncTransfer(Handle, IsWrite, Buf, Count, static_cast<int64_t>(Offset), &Done);
  StoreOutcome(Ov, OverlappedOutcome(IsWrite, Count, Done, Code), Done);
  if (AtOnce) NoteMadeAtOnce(Handle, IsWrite);
  return Pending(Transferred);
}

BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred,
                         BOOL bWait) {
  NoteWait(hFile);
  OVERLAPPED* Ov = lpOverlapped;
  if (Ov == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Ov->Internal == STATUS_PENDING) {
    const bool OnThread = iothread::Owns(Ov);
    const bool Known = OnThread || uring::Owns(Ov);
    if (OnThread) {
      iothread::Complete(Ov, bWait != FALSE);
    } else {
      uring::Complete(Ov, bWait != FALSE);
    }
    if (Ov->Internal == STATUS_PENDING) {
      // Still running (no wait asked), or a record no request of this thread uses.
      SetLastError(Known ? ERROR_IO_INCOMPLETE : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (lpNumberOfBytesTransferred != nullptr) *lpNumberOfBytesTransferred = Ov->InternalHigh;
  if (Ov->Internal != ERROR_SUCCESS) {
    SetLastError(Ov->Internal);
    return FALSE;
  }
  return TRUE;
}

BOOL CancelIoEx(HANDLE hFile, OVERLAPPED* lpOverlapped) {
  if (lpOverlapped == nullptr) {
    iothread::CompleteAllOn(hFile);
    uring::CompleteAllOn(hFile);
    return TRUE;
  }
  // An I/O thread's request is finished like the ring's: it runs to its end.
  if (iothread::Owns(lpOverlapped)) {
    iothread::Complete(lpOverlapped, true);
    return TRUE;
  }
  if (!uring::Owns(lpOverlapped)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  uring::Complete(lpOverlapped, true);
  return TRUE;
}

}  // namespace Brimsels::Win32
