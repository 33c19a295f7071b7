#include <Brimsels/platform/linux/UringRing.h>

#ifndef BRIMSELS_HAVE_URING

namespace Brimsels::uring {
bool Available() { return false; }
bool Start(OVERLAPPED*, int, void*, DWORD, uint64_t, bool) { return false; }
bool Owns(const OVERLAPPED*) { return false; }
void Complete(OVERLAPPED*, bool) {}
void CompleteAllOn(int) {}
}  // namespace Brimsels::uring

#else

#include <liburing.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <Brimsels/platform/linux/SyncIo.h>
#include <Brimsels/platform/rtl/Check.h>
#include <Brimsels/platform/linux/SysCalls.h>

namespace Brimsels::uring {
namespace {

constexpr int32_t kSlots = 8;
constexpr unsigned kRingEntries = kSlots;
// The user data of a submission that was refused and turned into a no-op.
constexpr uint64_t kNeutralised = ~uint64_t{0};

// Bumped in every child after fork: a ring inherited from the parent shares
// its queues with the parent and must never be used by the child.
std::atomic<uint32_t> GForkGeneration{0};
void OnForkChild() { GForkGeneration.fetch_add(1, std::memory_order_relaxed); }

// One overlapped request in flight. Invariant: Ov is null exactly when the
// slot is free; Done bytes of Total have moved, starting at Offset.
struct TRequest {
  OVERLAPPED* Ov = nullptr;
  int Fd = -1;
  uint8_t* Buf = nullptr;
  DWORD Total = 0;
  DWORD Done = 0;
  uint64_t Offset = 0;
  bool IsWrite = false;
};

[[noreturn]] void RingFailure(const char* What, int Err) {
  // The kernel may still write into request memory: going on, or freeing
  // anything, is not safe.
  std::fprintf(stderr, "Brimsels: io_uring %s failed: %s\n", What, std::strerror(Err));
  std::abort();
}

// The ring of one thread. Invariant: while Usable, InFlight is the number of
// occupied slots, and each occupied slot has exactly one submission queued
// or in the kernel.
class TUringRing final {
 public:
  TUringRing() { Setup(); }
  ~TUringRing() { Teardown(true); }
  TUringRing(const TUringRing&) = delete;
  TUringRing& operator=(const TUringRing&) = delete;

  // The ring as this process may use it: a ring inherited across fork is
  // dropped (the parent's requests are not ours) and a new one made.
  bool Usable() {
    if (FGeneration != GForkGeneration.load(std::memory_order_relaxed)) {
      Teardown(false);
      Setup();
    }
    return FUsable;
  }

  // Whether new requests may go to the ring: usable, and io_uring_enter has
  // not been refused. Requests already in flight are finished on it either way.
  bool Accepting() { return Usable() && !FRefused; }

  // The slot of Ov, or with Ov nullptr a free slot; -1 when there is none.
  int32_t Find(const OVERLAPPED* Ov) const {
    if (FInFlight == 0 && Ov != nullptr) return -1;
    for (int32_t I = 0; I < kSlots; ++I)
      if (FSlots[I].Ov == Ov) return I;
    return -1;
  }

  bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite) {
    if (Find(Ov) >= 0) return false;
    Ov->InternalHigh = 0;
    Ov->Internal = STATUS_PENDING;
    const int32_t Slot = Count == 0 ? -1 : Find(nullptr);
    if (Slot < 0) {
      // Nothing to move, or more requests in flight than slots: done at once.
      DWORD Done = 0;
      const DWORD Code = SyncTransfer(Fd, IsWrite, Buf, Count, static_cast<int64_t>(Offset), &Done);
      Ov->InternalHigh = Done;
      Ov->Internal = OverlappedOutcome(IsWrite, Count, Done, Code);
      return true;
    }
    FSlots[Slot] = TRequest{Ov, Fd, static_cast<uint8_t*>(Buf), Count, 0, Offset, IsWrite};
    ++FInFlight;
    Issue(Slot);
    BRIMSELS_CHECK(OccupiedSlots() == FInFlight);
    return true;
  }

  void Complete(OVERLAPPED* Ov, bool Block) {
    const int32_t Slot = Find(Ov);
    if (Slot < 0) return;
    if (!Block) {
      TakeReady();
      return;
    }
    while (FSlots[Slot].Ov == Ov) WaitOne();
  }

  void CompleteAllOn(int Fd) {
    for (int32_t I = 0; I < kSlots; ++I)
      while (FSlots[I].Ov != nullptr && FSlots[I].Fd == Fd) WaitOne();
  }

 private:
  void Setup() {
    static std::once_flag AtFork;
    std::call_once(AtFork, [] { pthread_atfork(nullptr, nullptr, OnForkChild); });
    FGeneration = GForkGeneration.load(std::memory_order_relaxed);
    FInFlight = 0;
    FRefused = false;
    for (TRequest& R : FSlots) R = TRequest{};
    // The flags keep completion work on this thread until it waits; older
    // kernels refuse them (EINVAL) and get a plain ring. Anything else the
    // setup returns (EPERM, ENOSYS, ENOMEM) leaves the thread on the fallback.
    int R = sys::UringQueueInit(kRingEntries, &FRing,
                                IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN |
                                    IORING_SETUP_COOP_TASKRUN);
    if (R < 0) R = sys::UringQueueInit(kRingEntries, &FRing, 0);
    FUsable = R == 0;
  }

  // Drain: wait for every request still in flight, so that no memory the
  // kernel writes is freed after the ring has gone. The records are not
  // written: at thread exit their owners may be gone.
  void Teardown(bool Drain) {
    if (!FUsable) return;
    if (Drain) {
      while (FInFlight > 0) {
        io_uring_cqe* Cqe = nullptr;
        const int R = sys::UringWaitCqe(&FRing, &Cqe);
        if (R == -EINTR) continue;
        if (R < 0) RingFailure("wait", -R);
        const uint64_t Slot = io_uring_cqe_get_data64(Cqe);
        io_uring_cqe_seen(&FRing, Cqe);
        if (Slot < kSlots && FSlots[Slot].Ov != nullptr) {
          FSlots[Slot].Ov = nullptr;
          --FInFlight;
        }
      }
    }
    io_uring_queue_exit(&FRing);
    FUsable = false;
    FInFlight = 0;
  }

  // Submits the rest of the slot's transfer, or completes the slot when the
  // armed faults of the seam refuse it.
  void Issue(int32_t Slot) {
    TRequest& Q = FSlots[Slot];
    size_t Count;
    for (;;) {
      Count = Q.Total - Q.Done;
      int Err = 0;
      if (sys::FilterTransfer(Q.IsWrite ? sys::Op::Pwrite : sys::Op::Pread, &Count, &Err)) break;
      if (Err == EINTR) continue;
      Finish(Slot, ErrnoToWin32(Err));
      return;
    }
    io_uring_sqe* Sqe = io_uring_get_sqe(&FRing);
    if (Sqe == nullptr) RingFailure("get_sqe", EBUSY);  // cannot happen: one entry per slot
    const uint64_t At = Q.Offset + Q.Done;
    if (Q.IsWrite) {
      io_uring_prep_write(Sqe, Q.Fd, Q.Buf + Q.Done, static_cast<unsigned>(Count), At);
      // The copy into the page cache then runs in a kernel worker beside the
      // caller, not inside the submit call.
      Sqe->flags |= IOSQE_ASYNC;
    } else {
      io_uring_prep_read(Sqe, Q.Fd, Q.Buf + Q.Done, static_cast<unsigned>(Count), At);
      // Likewise the copy out of the page cache: without the flag, a read of
      // pages not cached yet is finished by task work on the caller's thread,
      // inside its wait.
      Sqe->flags |= IOSQE_ASYNC;
    }
    io_uring_sqe_set_data64(Sqe, static_cast<uint64_t>(Slot));
    for (;;) {
      const int R = sys::UringSubmit(&FRing);
      if (R >= 0) return;
      if (R == -EINTR) continue;
      // Refused as a whole: the entry stays queued, so it becomes a no-op
      // whose completion is ignored.
      io_uring_prep_nop(Sqe);
      io_uring_sqe_set_data64(Sqe, kNeutralised);
      if (!EnterForbidden(-R)) {
        Finish(Slot, ErrnoToWin32(-R));  // a passing refusal: the request fails with its cause
        return;
      }
      // The ring was made but may not be entered (a sandbox that filters
      // io_uring_enter): the thread's requests go to the synchronous
      // fallback from this one on, as when no ring can be made.
      FRefused = true;
      DWORD Moved = 0;
      const DWORD Code = SyncTransfer(Q.Fd, Q.IsWrite, Q.Buf + Q.Done, Q.Total - Q.Done,
                                      static_cast<int64_t>(Q.Offset + Q.Done), &Moved);
      Q.Done += Moved;
      Finish(Slot, Code);
      return;
    }
  }

  // The answers of a kernel or sandbox that does not let this thread use the
  // ring at all, rather than of one request that failed.
  static bool EnterForbidden(int Err) { return Err == EPERM || Err == EACCES || Err == ENOSYS; }

  void Finish(int32_t Slot, DWORD Code) {
    TRequest& Q = FSlots[Slot];
    BRIMSELS_CHECK(Q.Ov != nullptr && Q.Done <= Q.Total);
    Q.Ov->InternalHigh = Q.Done;
    Q.Ov->Internal = OverlappedOutcome(Q.IsWrite, Q.Total, Q.Done, Code);  // last: a record that reads completed has its count
    Q.Ov = nullptr;
    --FInFlight;
  }

  void Handle(io_uring_cqe* Cqe) {
    const uint64_t Slot = io_uring_cqe_get_data64(Cqe);
    const int Res = Cqe->res;
    io_uring_cqe_seen(&FRing, Cqe);
    BRIMSELS_CHECK(OccupiedSlots() == FInFlight);
    if (Slot >= kSlots || FSlots[Slot].Ov == nullptr) return;
    const auto S = static_cast<int32_t>(Slot);
    TRequest& Q = FSlots[S];
    if (Res < 0) {
      if (Res == -EINTR) {
        Issue(S);
      } else {
        Finish(S, ErrnoToWin32(-Res));
      }
      return;
    }
    Q.Done += static_cast<DWORD>(Res);
    if (!Q.IsWrite || Q.Done == Q.Total) {
      Finish(S, ERROR_SUCCESS);  // a short read is final: the data ends there
    } else if (Res == 0) {
      Finish(S, ERROR_WRITE_FAULT);
    } else {
      Issue(S);  // a write cut short without a cause: the rest, until it has one
    }
  }

  void WaitOne() {
    io_uring_cqe* Cqe = nullptr;
    const int R = sys::UringWaitCqe(&FRing, &Cqe);
    if (R == -EINTR) return;
    if (R < 0) RingFailure("wait", -R);
    Handle(Cqe);
  }

  void TakeReady() {
    sys::UringGetEvents(&FRing);  // runs completion work deferred to this thread
    io_uring_cqe* Cqe = nullptr;
    while (io_uring_peek_cqe(&FRing, &Cqe) == 0) Handle(Cqe);
  }

  // The slots in use, for the checks of the invariant above.
  int32_t OccupiedSlots() const {
    int32_t N = 0;
    for (const TRequest& R : FSlots) N += R.Ov != nullptr;
    return N;
  }

  io_uring FRing{};
  bool FUsable = false;
  bool FRefused = false;  // io_uring_enter was refused: no new request goes to the ring
  uint32_t FGeneration = 0;
  int32_t FInFlight = 0;
  TRequest FSlots[kSlots];
};

// Set while the thread's ring is being destroyed or gone (thread exit): later
// requests of the thread then take the fallback.
thread_local bool TRingGone = false;

struct TRingHolder final {
  TUringRing Ring;
  ~TRingHolder() { TRingGone = true; }
};

TUringRing* ThreadRing() {
  if (TRingGone) return nullptr;
  thread_local TRingHolder Holder;
  return &Holder.Ring;
}

// The ring only if the thread already made one: looking up a record must not
// make a ring for a thread that never used one.
thread_local bool TRingMade = false;

TUringRing* ExistingRing() {
  if (!TRingMade) return nullptr;
  TUringRing* Ring = ThreadRing();
  return Ring != nullptr && Ring->Usable() ? Ring : nullptr;
}

}  // namespace

bool Available() {
  TUringRing* Ring = ThreadRing();
  TRingMade = Ring != nullptr;
  return Ring != nullptr && Ring->Accepting();
}

bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite) {
  TUringRing* Ring = ThreadRing();
  return Ring != nullptr && Ring->Start(Ov, Fd, Buf, Count, Offset, IsWrite);
}

bool Owns(const OVERLAPPED* Ov) {
  TUringRing* Ring = ExistingRing();
  return Ring != nullptr && Ring->Find(Ov) >= 0;
}

void Complete(OVERLAPPED* Ov, bool Block) {
  if (TUringRing* Ring = ExistingRing()) Ring->Complete(Ov, Block);
}

void CompleteAllOn(int Fd) {
  if (TUringRing* Ring = ExistingRing()) Ring->CompleteAllOn(Fd);
}

}  // namespace Brimsels::uring

#endif
