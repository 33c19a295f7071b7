// How each handle CreateFileA made was opened. A fixed table indexed by the
// descriptor; handles beyond it are simply not remembered.
#include <pthread.h>

#include <atomic>

#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/Seam.h>
#include <Brimsels/platform/linux/WaitHabit.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTrackedHandles = 4096;

// GMode[H] is Unknown whenever CreateFileA has not made H (or it was closed).
std::atomic<THandleMode> GMode[kTrackedHandles];
// GSharesWrites[H]: H was opened with FILE_SHARE_WRITE (false once forgotten).
std::atomic<bool> GSharesWrites[kTrackedHandles];
// GAppends[H]: H was opened with append access alone (false once forgotten).
std::atomic<bool> GAppends[kTrackedHandles];
// GType[H]: H's file type as CreateFileA found it, 0 when not known.
std::atomic<uint8_t> GType[kTrackedHandles];
// GOpenSize[H]: the size CreateFileA found for H, until taken; -1 when none.
std::atomic<int64_t> GOpenSize[kTrackedHandles];
// GShared[H]: H's open file description may have another reference than H
// (see MarksMayOutliveClose).
std::atomic<bool> GShared[kTrackedHandles];

// Before a fork, every open handle's description gains the child's reference.
void BeforeFork() {
  for (int32_t H = 0; H < kTrackedHandles; ++H)
    if (GMode[H].load(std::memory_order_relaxed) != THandleMode::Unknown)
      GShared[H].store(true, std::memory_order_relaxed);
}

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTrackedHandles; }

// In a child after fork, every handle CreateFileA made is the parent's.
void MarkInherited() {
  for (std::atomic<THandleMode>& M : GMode) {
    const THandleMode Was = M.load(std::memory_order_relaxed);
    if (Was != THandleMode::Unknown && Was != THandleMode::Inherited)
      M.store(THandleMode::Inherited, std::memory_order_relaxed);
  }
}

// No function-local static: its guard, held by a thread that is making it
// while another thread forks, would stay held in the child.
std::atomic<bool> GWatching{false};

// Registered once, with the first handle: before a fork the parent's open
// handles learn that their descriptions gain the child's reference; in the
// child every one of them is the parent's.
void WatchForks() {
  if (GWatching.load(std::memory_order_acquire) || GWatching.exchange(true, std::memory_order_acq_rel)) return;
  pthread_atfork(BeforeFork, nullptr, MarkInherited);
}

}  // namespace

void RememberCreateFile(const TCreateFileCall& Call) {
  WatchForks();
  NoteCreateFile(Call);
  if (!Tracked(Call.Result)) return;
  ForgetWaitHabit(Call.Result);
  const DWORD Flags = Call.FlagsAndAttributes;
  THandleMode Mode = THandleMode::Sync;
  if ((Flags & FILE_FLAG_OVERLAPPED) != 0)
    Mode = (Flags & FILE_FLAG_NO_BUFFERING) != 0 ? THandleMode::OverlappedUnbuffered : THandleMode::Overlapped;
  GMode[Call.Result].store(Mode, std::memory_order_relaxed);
  GSharesWrites[Call.Result].store((Call.ShareMode & FILE_SHARE_WRITE) != 0, std::memory_order_relaxed);
  const DWORD Access = Call.DesiredAccess;
  GAppends[Call.Result].store((Access & FILE_APPEND_DATA) != 0 && (Access & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0,
                              std::memory_order_relaxed);
  GType[Call.Result].store(0, std::memory_order_relaxed);
  GOpenSize[Call.Result].store(-1, std::memory_order_relaxed);
  GShared[Call.Result].store(false, std::memory_order_relaxed);
}

void ForgetHandle(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  GMode[Handle].store(THandleMode::Unknown, std::memory_order_relaxed);
  GSharesWrites[Handle].store(false, std::memory_order_relaxed);
  GAppends[Handle].store(false, std::memory_order_relaxed);
  GType[Handle].store(0, std::memory_order_relaxed);
  GOpenSize[Handle].store(-1, std::memory_order_relaxed);
  GShared[Handle].store(false, std::memory_order_relaxed);
  ForgetWaitHabit(Handle);
  NoteHandleForgotten(Handle);
}

THandleMode HandleMode(HANDLE Handle) {
  if (!Tracked(Handle)) return Handle >= 0 ? THandleMode::Untracked : THandleMode::Unknown;
  return GMode[Handle].load(std::memory_order_relaxed);
}

bool HandleSharesWrites(HANDLE Handle) {
  if (!Tracked(Handle)) return Handle >= 0;
  return GSharesWrites[Handle].load(std::memory_order_relaxed);
}

bool HandleAppends(HANDLE Handle) {
  if (!Tracked(Handle)) return Handle >= 0;
  return GAppends[Handle].load(std::memory_order_relaxed);
}

void RememberFileType(HANDLE Handle, DWORD Type) {
  if (Tracked(Handle)) GType[Handle].store(static_cast<uint8_t>(Type), std::memory_order_relaxed);
}

DWORD RememberedFileType(HANDLE Handle) {
  return Tracked(Handle) ? GType[Handle].load(std::memory_order_relaxed) : 0;
}

void RememberOpenSize(HANDLE Handle, int64_t Size) {
  if (Tracked(Handle)) GOpenSize[Handle].store(Size, std::memory_order_relaxed);
}

void NoteRingUse(HANDLE Handle) {
  if (Tracked(Handle) && !GShared[Handle].load(std::memory_order_relaxed))
    GShared[Handle].store(true, std::memory_order_relaxed);
}

bool MarksMayOutliveClose(HANDLE Handle) {
  return !Tracked(Handle) || GShared[Handle].load(std::memory_order_relaxed);
}

bool TakeOpenSize(HANDLE Handle, int64_t* Size) {
  if (!Tracked(Handle) || GOpenSize[Handle].load(std::memory_order_relaxed) < 0) return false;
  const int64_t Found = GOpenSize[Handle].exchange(-1, std::memory_order_relaxed);
  if (Found < 0) return false;
  *Size = Found;
  return true;
}

}  // namespace Brimsels::Win32
