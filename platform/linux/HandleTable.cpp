// What CreateFileA remembers per handle. A fixed table indexed by the
// descriptor; handles beyond it are simply not remembered.
#include <atomic>
#include <mutex>

#include <Brimsels/platform/linux/HandleTable.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTrackedHandles = 4096;

// Invariant: GInfo[H] is valid exactly while GKnown[H] is true, and both are
// written under GLock; GMode[H] is Unknown whenever GKnown[H] is false.
std::mutex GLock;
TCreateFileCall GInfo[kTrackedHandles];
bool GKnown[kTrackedHandles];
TCreateFileCall GLastCall;
std::atomic<THandleMode> GMode[kTrackedHandles];

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTrackedHandles; }

}  // namespace

void RememberCreateFile(const TCreateFileCall& Call) {
  std::lock_guard<std::mutex> Lock(GLock);
  GLastCall = Call;
  if (!Tracked(Call.Result)) return;
  GInfo[Call.Result] = Call;
  GKnown[Call.Result] = true;
  const DWORD Flags = Call.FlagsAndAttributes;
  THandleMode Mode = THandleMode::Sync;
  if ((Flags & FILE_FLAG_OVERLAPPED) != 0)
    Mode = (Flags & FILE_FLAG_NO_BUFFERING) != 0 ? THandleMode::OverlappedUnbuffered : THandleMode::Overlapped;
  GMode[Call.Result].store(Mode, std::memory_order_relaxed);
}

void ForgetHandle(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  std::lock_guard<std::mutex> Lock(GLock);
  GMode[Handle].store(THandleMode::Unknown, std::memory_order_relaxed);
  GKnown[Handle] = false;
  GInfo[Handle] = TCreateFileCall{};
}

THandleMode HandleMode(HANDLE Handle) {
  if (!Tracked(Handle)) return Handle >= 0 ? THandleMode::Untracked : THandleMode::Unknown;
  return GMode[Handle].load(std::memory_order_relaxed);
}

}  // namespace Brimsels::Win32

// The test hooks' read-back of the table.
namespace Brimsels {

bool QueryHandleInfo(HANDLE Handle, TCreateFileCall& Info) {
  if (!Tracked(Handle)) return false;
  std::lock_guard<std::mutex> Lock(GLock);
  if (!GKnown[Handle]) return false;
  Info = GInfo[Handle];
  return true;
}

TCreateFileCall LastCreateFileCall() {
  std::lock_guard<std::mutex> Lock(GLock);
  return GLastCall;
}

}  // namespace Brimsels
