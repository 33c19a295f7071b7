// The test programs' side of the kernel seam: every system call of the back
// end is counted, and the faults a test has armed are applied to it. With no
// fault armed a call costs one relaxed atomic increment and one relaxed load.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels::sys {

namespace {

constexpr int kOpCount = static_cast<int>(Op::Count_);
constexpr int kMaxFaults = 16;

std::atomic<uint64_t> GCalls[kOpCount];

// A free entry has Times 0 (TFault's own default is 1, for arming).
struct TFaultSlot : TFault {
  TFaultSlot() : TFault{Op::Count_, 1, 0, 0, 0} {}
};

// Invariant: GArmed is the number of entries of GFaults with Times > 0; every
// access to GFaults holds GFaultLock.
std::atomic<int32_t> GArmed{0};
std::mutex GFaultLock;
// Held across fork by the forking thread, so that no other thread holds it
// then: a child forked while another thread notes a call finds it free.
[[maybe_unused]] const bool GFaultLockWatchesForks = pthread_atfork([] { GFaultLock.lock(); }, [] { GFaultLock.unlock(); }, [] { GFaultLock.unlock(); }) == 0;
TFaultSlot GFaults[kMaxFaults];

}  // namespace

// Counts one call of Call and decides what the armed faults make of it: false
// with *Errno set when the call must fail, true with *Count possibly reduced.
bool Intercept(Op Call, size_t* Count, int* Errno) {
  GCalls[static_cast<int>(Call)].fetch_add(1, std::memory_order_relaxed);
  if (GArmed.load(std::memory_order_acquire) == 0) return true;

  std::lock_guard<std::mutex> Lock(GFaultLock);
  bool Fail = false;
  bool Applied = false;
  for (TFault& F : GFaults) {
    if (F.Times <= 0 || F.Call != Call) continue;
    if (F.Nth > 1) {  // every armed fault of this operation sees every call
      --F.Nth;
      continue;
    }
    if (!Applied) {
      Applied = true;
      if (F.Errno != 0) {
        Fail = true;
        *Errno = F.Errno;
      } else if (Count != nullptr) {
        const size_t Cut = F.ShortBy > 0 ? static_cast<size_t>(F.ShortBy) : 0;
        *Count = Cut >= *Count ? 0 : *Count - Cut;
      }
    }
    if (--F.Times == 0) GArmed.fetch_sub(1, std::memory_order_release);
  }
  return !Fail;
}

void ArmFault(const TFault& Fault) {
  if (Fault.Times <= 0 || Fault.Call == Op::Count_) return;
  std::lock_guard<std::mutex> Lock(GFaultLock);
  for (TFault& F : GFaults) {
    if (F.Times > 0) continue;
    static_cast<TFault&>(F) = Fault;
    if (F.Nth < 1) F.Nth = 1;
    GArmed.fetch_add(1, std::memory_order_release);
    return;
  }
  // More faults at once than any test needs: refusing silently would let a
  // test pass for the wrong reason.
  std::abort();
}

void ClearFaults() {
  std::lock_guard<std::mutex> Lock(GFaultLock);
  for (TFault& F : GFaults) F.Times = 0;
  GArmed.store(0, std::memory_order_release);
}

uint64_t CallCount(Op Call) {
  return GCalls[static_cast<int>(Call)].load(std::memory_order_relaxed);
}

void ResetCallCounts() {
  for (auto& C : GCalls) C.store(0, std::memory_order_relaxed);
}

}  // namespace Brimsels::sys
