// The armed faults and the call counts of the Windows seam. The hooks may run
// on any thread, so the fault list is guarded by a slim reader/writer lock: it
// needs no construction (so it works from the first hooked call on, whatever
// the order of static initializers) and makes no call that could come back
// through a hook. With no fault armed a call costs one atomic increment and
// one load.
#include <atomic>
#include <cstdlib>

#include <Brimsels/platform/testing/win32/Hooks.h>
#include <Brimsels/platform/testing/win32/Intercept.h>

namespace Brimsels {

namespace sys {
namespace {

constexpr int kOpCount = static_cast<int>(Op::Count_);
constexpr int kMaxFaults = 16;

std::atomic<uint64_t> GCalls[kOpCount];
std::atomic<bool> GCompleteAtOnce{false};

// A free entry has Times 0 (TFault's own default is 1, for arming).
struct TFaultSlot : TFault {
  constexpr TFaultSlot() : TFault{Op::Count_, 1, 0, 0, 0, false} {}
};

// Invariant: GArmed is the number of entries of GFaults with Times > 0; every
// access to GFaults holds GFaultLock.
std::atomic<int32_t> GArmed{0};
SRWLOCK GFaultLock = SRWLOCK_INIT;
TFaultSlot GFaults[kMaxFaults];

class TFaultLock final {
 public:
  TFaultLock() { AcquireSRWLockExclusive(&GFaultLock); }
  ~TFaultLock() { ReleaseSRWLockExclusive(&GFaultLock); }
  TFaultLock(const TFaultLock&) = delete;
  TFaultLock& operator=(const TFaultLock&) = delete;
};

}  // namespace

TVerdict Intercept(Op Call) {
  GCalls[static_cast<int>(Call)].fetch_add(1, std::memory_order_relaxed);
  TVerdict Verdict;
  if (GArmed.load(std::memory_order_acquire) == 0) return Verdict;

  TFaultLock Lock;
  bool Applied = false;
  for (TFault& F : GFaults) {
    if (F.Times <= 0 || F.Call != Call) continue;
    if (F.Nth > 1) {  // every armed fault of this operation sees every call
      --F.Nth;
      continue;
    }
    if (!Applied) {
      Applied = true;
      Verdict.Hit = true;
      Verdict.Fail = F.Code != 0;
      Verdict.Code = F.Code;
      Verdict.ShortBy = F.Code == 0 && F.ShortBy > 0 ? F.ShortBy : 0;
      Verdict.AtOnce = F.AtOnce;
    }
    if (--F.Times == 0) GArmed.fetch_sub(1, std::memory_order_release);
  }
  return Verdict;
}

bool OverlappedCompletesAtOnce() { return GCompleteAtOnce.load(std::memory_order_relaxed); }

void CompleteOverlappedAtOnce(bool AtOnce) {
  RequireHooks();
  GCompleteAtOnce.store(AtOnce, std::memory_order_relaxed);
}

void ArmFault(const TFault& Fault) {
  RequireHooks();
  if (Fault.Times <= 0 || Fault.Call == Op::Count_) return;
  TFaultLock Lock;
  for (TFault& F : GFaults) {
    if (F.Times > 0) continue;
    F = Fault;
    if (F.Nth < 1) F.Nth = 1;
    GArmed.fetch_add(1, std::memory_order_release);
    return;
  }
  // More faults at once than any test needs: refusing silently would let a
  // test pass for the wrong reason.
  std::abort();
}

void ClearFaults() {
  TFaultLock Lock;
  for (TFault& F : GFaults) F.Times = 0;
  GArmed.store(0, std::memory_order_release);
}

uint64_t CallCount(Op Call) {
  RequireHooks();
  return GCalls[static_cast<int>(Call)].load(std::memory_order_relaxed);
}

void ResetCallCounts() {
  for (auto& C : GCalls) C.store(0, std::memory_order_relaxed);
}

}  // namespace sys

}  // namespace Brimsels
