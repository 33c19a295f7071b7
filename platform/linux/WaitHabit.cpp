#include <Brimsels/platform/linux/WaitHabit.h>

#include <atomic>
#include <cstdint>

#include <Brimsels/platform/linux/MonotonicClock.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTracked = 4096;  // descriptors beyond always hand their requests over

// A wait within this long of its request's end came at once: the lib's own
// waits of that kind follow their start within a microsecond, while a caller
// that works between the two (fills a block, parses one) takes tens of
// microseconds, which is when the overlap pays for the thread's wake.
constexpr int64_t kAtOnceNs = 10000;

// Per descriptor: 0 while every request so far was waited for at once (and
// none made at once awaits its wait), the end of the request made at once
// that awaits its wait, or kOverlaps once a wait came late or a read was
// made at once.
constexpr int64_t kOverlaps = -1;
std::atomic<int64_t> GHabit[kTracked];

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTracked; }

}  // namespace

bool WaitsAtOnce(HANDLE Handle) {
  return Tracked(Handle) && GHabit[Handle].load(std::memory_order_relaxed) != kOverlaps;
}

void NoteMadeAtOnce(HANDLE Handle, bool IsWrite) {
  if (Tracked(Handle)) GHabit[Handle].store(IsWrite ? MonotonicNs() : kOverlaps, std::memory_order_relaxed);
}

void NoteWait(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  const int64_t Ended = GHabit[Handle].load(std::memory_order_relaxed);
  if (Ended <= 0) return;
  GHabit[Handle].store(MonotonicNs() - Ended > kAtOnceNs ? kOverlaps : 0, std::memory_order_relaxed);
}

void ForgetWaitHabit(HANDLE Handle) {
  if (Tracked(Handle)) GHabit[Handle].store(0, std::memory_order_relaxed);
}

}  // namespace Brimsels::Win32
