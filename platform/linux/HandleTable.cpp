// How each handle CreateFileA made was opened. A fixed table indexed by the
// descriptor; handles beyond it are simply not remembered.
#include <atomic>

#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTrackedHandles = 4096;

// GMode[H] is Unknown whenever CreateFileA has not made H (or it was closed).
std::atomic<THandleMode> GMode[kTrackedHandles];

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTrackedHandles; }

}  // namespace

void RememberCreateFile(const TCreateFileCall& Call) {
  NoteCreateFile(Call);
  if (!Tracked(Call.Result)) return;
  GMode[Call.Result].store(
      (Call.FlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0 ? THandleMode::Overlapped : THandleMode::Sync,
      std::memory_order_relaxed);
}

void ForgetHandle(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  GMode[Handle].store(THandleMode::Unknown, std::memory_order_relaxed);
  NoteHandleForgotten(Handle);
}

THandleMode HandleMode(HANDLE Handle) {
  if (!Tracked(Handle)) return Handle >= 0 ? THandleMode::Untracked : THandleMode::Unknown;
  return GMode[Handle].load(std::memory_order_relaxed);
}

}  // namespace Brimsels::Win32
