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
// Per descriptor: how long its last write made at once took.
std::atomic<int64_t> GTook[kTracked];
// Per descriptor: how many more of its waits for a write came late than
// soon; at kLateWaits the habit ends. One late wait is no measure: the first
// block's fill holds the caller's start (a copy's source opened and first
// read, the block's pages first touched), often several times a later one,
// and on a machine whose CPUs are shared any fill may lose its CPU a while,
// several in a row (a copy of 1 GiB on such CPUs: up to 28 of 4,096 waits
// late, three in a row). A writer that fills its blocks slower than it
// writes them has its first eight written without the overlap, a few
// percent of a 100 MB file.
constexpr uint8_t kLateWaits = 8;
std::atomic<uint8_t> GLate[kTracked];

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTracked; }

}  // namespace

bool WaitsAtOnce(HANDLE Handle) {
  return Tracked(Handle) && GHabit[Handle].load(std::memory_order_relaxed) != kOverlaps;
}

void NoteMadeAtOnce(HANDLE Handle, bool IsWrite, int64_t StartedNs) {
  if (!Tracked(Handle)) return;
  if (!IsWrite) {
    GHabit[Handle].store(kOverlaps, std::memory_order_relaxed);
    return;
  }
  const int64_t Ended = MonotonicNs();
  GTook[Handle].store(Ended - StartedNs, std::memory_order_relaxed);
  GHabit[Handle].store(Ended, std::memory_order_relaxed);
}

void NoteWait(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  const int64_t Ended = GHabit[Handle].load(std::memory_order_relaxed);
  if (Ended <= 0) return;
  // Only a write awaits its wait here: see the header for the second test.
  const int64_t Since = MonotonicNs() - Ended;
  const bool Soon = Since <= kAtOnceNs || Since < GTook[Handle].load(std::memory_order_relaxed);
  const uint8_t Late = GLate[Handle].load(std::memory_order_relaxed);
  const uint8_t Now = Soon ? (Late > 0 ? Late - 1 : 0) : Late + 1;
  GLate[Handle].store(Now, std::memory_order_relaxed);
  GHabit[Handle].store(Now >= kLateWaits ? kOverlaps : 0, std::memory_order_relaxed);
}

void ForgetWaitHabit(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  GHabit[Handle].store(0, std::memory_order_relaxed);
  GTook[Handle].store(0, std::memory_order_relaxed);
  GLate[Handle].store(0, std::memory_order_relaxed);
}

}  // namespace Brimsels::Win32
