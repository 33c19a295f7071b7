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

#include <Brimsels/platform/linux/MadeOnce.h>
#include <Brimsels/platform/linux/SyncIo.h>
#include <Brimsels/platform/rtl/Check.h>
#include <Brimsels/platform/rtl/HandOver.h>
#include <Brimsels/platform/linux/SysCalls.h>

namespace Brimsels::uring {
namespace {

// Rings of the process at most; a request beyond is made at its start.
constexpr int32_t kMaxRings = 1024;
// Free rings a thread keeps for its next requests, without the pool's lock.
constexpr int32_t kCached = 4;
// The user data of a submission that was refused and turned into a no-op.
constexpr uint64_t kNeutralised = ~uint64_t{0};
constexpr uint64_t kRequest = 1;
// While a ring's request is in flight, its record's InternalHigh holds
// kTokenTag plus the ring's index (an I/O thread's token has another tag).
constexpr DWORD kTokenTag = 0x20000;

// Bumped in every child after fork: a ring inherited from the parent shares
// its queues with the parent and must never be used by the child.
std::atomic<uint32_t> GForkGeneration{0};

[[noreturn]] void RingFailure(const char* What, int Err) {
  // The kernel may still write into request memory: going on, or freeing
  // anything, is not safe.
  std::fprintf(stderr, "Brimsels: io_uring %s failed: %s\n", What, std::strerror(Err));
  std::abort();
}

// A ring that carries one request at a time, for whichever thread uses its
// record next: a request belongs to its record, not to the thread that
// started it. The ring is made without IORING_SETUP_SINGLE_ISSUER and
// DEFER_TASKRUN, which would tie it to one thread; without COOP_TASKRUN the
// completion work that the kernel leaves to the starting thread wakes that
// thread even while it sleeps elsewhere (in a join, on a mutex), so the
// completion reaches the ring whoever waits on it.
// Invariant: Ov is null exactly when the ring is free; while it is not, one
// submission of the request is queued or in the kernel, and Done bytes of
// Total have moved, starting at Offset.
struct TRing {
  io_uring Ring{};
  int32_t Index = 0;
  uint32_t Generation = 0;
  std::atomic<OVERLAPPED*> Ov{nullptr};
  std::atomic<int> Fd{-1};
  uint8_t* Buf = nullptr;
  DWORD Total = 0;
  DWORD Done = 0;
  uint64_t Offset = 0;
  bool IsWrite = false;
  TRing* NextFree = nullptr;
};

// The process's rings. Never destroyed, nor are the rings: a writer of
// static storage may still wait for its request at exit. Invariant: Free
// lists the rings no request and no thread's cache holds; Made counts the
// rings since the process (or the fork that made it) began.
struct TPool {
  std::mutex Lock;
  TRing* Free = nullptr;
  TRing* Retired = nullptr;  // rings let go, kept so that a stale token never names freed memory
  int32_t Made = 0;
};

std::atomic<TRing*> GRings[kMaxRings];

void ForgetParentRings();

std::atomic<TPool*> GPool{nullptr};

TPool& Pool();

void PrepareFork() { Pool().Lock.lock(); }
void AfterForkInParent() { Pool().Lock.unlock(); }
void AfterForkInChild() {
  TPool& Q = Pool();
  GForkGeneration.fetch_add(1, std::memory_order_relaxed);
  ForgetParentRings();
  Q.Free = nullptr;  // the parent's rings: left alone, never used here
  Q.Made = 0;
  Q.Lock.unlock();
}

// The pool, made on first use and never destroyed.
TPool& Pool() { return MadeOnce(GPool, PrepareFork, AfterForkInParent, AfterForkInChild); }

// In a child after fork: each record the child inherited in flight on a ring
// is completed as refused (its handle is the parent's), so that whatever the
// child does with its copy of the object ends at once, without a byte moved.
void ForgetParentRings() {
  for (std::atomic<TRing*>& Slot : GRings) {
    TRing* R = Slot.load(std::memory_order_relaxed);
    if (R == nullptr) continue;
    if (OVERLAPPED* Ov = R->Ov.load(std::memory_order_relaxed);
        Ov != nullptr && Ov->Internal == STATUS_PENDING && Ov->InternalHigh == kTokenTag + R->Index) {
      Ov->InternalHigh = 0;
      Ov->Internal = ERROR_INVALID_HANDLE;
    }
    Slot.store(nullptr, std::memory_order_relaxed);
  }
}

// The free rings of the calling thread, and what it knows of io_uring.
struct TThreadRings {
  TRing* Cached[kCached] = {};
  int32_t Count = 0;
  uint32_t Generation = 0;
  int8_t Usable = -1;    // -1: not asked yet; 0: no ring could be had; 1: one could
  bool Refused = false;  // io_uring_enter was refused: no new request goes to a ring
  ~TThreadRings();
};

// Set once the thread's cache is being destroyed or gone (thread end): its
// later requests take rings from the pool and give them back there.
thread_local bool TCacheGone = false;

TThreadRings* ThreadRings() {
  if (TCacheGone) return nullptr;
  thread_local TThreadRings Rings;
  const uint32_t Now = GForkGeneration.load(std::memory_order_relaxed);
  if (Rings.Generation != Now) {
    // The parent's rings and answers: forgotten, never used here.
    Rings.Count = 0;
    Rings.Usable = -1;
    Rings.Refused = false;
    Rings.Generation = Now;
  }
  return &Rings;
}

void GiveToPool(TRing* R) {
  TPool& P = Pool();
  std::lock_guard<std::mutex> Lock(P.Lock);
  R->NextFree = P.Free;
  P.Free = R;
}

TThreadRings::~TThreadRings() {
  TCacheGone = true;
  if (Generation != GForkGeneration.load(std::memory_order_relaxed)) return;
  for (int32_t I = 0; I < Count; ++I) GiveToPool(Cached[I]);
  Count = 0;
}

// A new ring, or null when none can be made (the setup refused, or the
// process has kMaxRings).
TRing* MakeRing() {
  TPool& P = Pool();
  int32_t Index;
  {
    std::lock_guard<std::mutex> Lock(P.Lock);
    if (P.Made >= kMaxRings) return nullptr;
    Index = P.Made++;
  }
  auto* R = new (std::nothrow) TRing;
  // Two entries: the request and a refused submission turned into a no-op.
  if (R != nullptr && sys::UringQueueInit(2, &R->Ring, 0) == 0) {
    R->Index = Index;
    R->Generation = GForkGeneration.load(std::memory_order_relaxed);
    GRings[Index].store(R, std::memory_order_release);
    return R;
  }
  delete R;
  // The index is not given back (another ring may have taken the next one);
  // a process whose setups fail does not come near the limit.
  return nullptr;
}

TRing* TakeRing(TThreadRings* Mine) {
  if (Mine != nullptr && Mine->Count > 0) return Mine->Cached[--Mine->Count];
  {
    TPool& P = Pool();
    std::lock_guard<std::mutex> Lock(P.Lock);
    if (TRing* R = P.Free) {
      P.Free = R->NextFree;
      R->NextFree = nullptr;
      return R;
    }
  }
  return MakeRing();
}

void GiveBack(TRing* R) {
  TThreadRings* Mine = ThreadRings();
  if (Mine != nullptr && Mine->Count < kCached) {
    Mine->Cached[Mine->Count++] = R;
    return;
  }
  GiveToPool(R);
}

// The ring whose request Ov's record is in flight on, else null.
TRing* HolderOf(const OVERLAPPED* Ov) {
  if (Ov == nullptr || Ov->Internal != STATUS_PENDING) return nullptr;
  const DWORD Index = Ov->InternalHigh - kTokenTag;
  if (Index >= static_cast<DWORD>(kMaxRings)) return nullptr;
  TRing* R = GRings[Index].load(std::memory_order_acquire);
  return R != nullptr && R->Ov.load(std::memory_order_relaxed) == Ov ? R : nullptr;
}

// The answers of a kernel or sandbox that does not let this thread use the
// ring at all, rather than of one request that failed.
bool EnterForbidden(int Err) { return Err == EPERM || Err == EACCES || Err == ENOSYS; }

// A ring whose submission was refused holds the no-op it left queued: it
// takes no more requests and is let go (nothing of it is in the kernel).
// Its place stays taken, so that a stale token never names another ring.
void Retire(TRing& R) {
  GRings[R.Index].store(nullptr, std::memory_order_release);
  io_uring_queue_exit(&R.Ring);
  TPool& P = Pool();
  std::lock_guard<std::mutex> Lock(P.Lock);
  R.NextFree = P.Retired;
  P.Retired = &R;
}

// The request's outcome into its record; the ring goes back for the next one,
// or is retired.
void Finish(TRing& R, DWORD Code, bool RetireRing = false) {
  OVERLAPPED* Ov = R.Ov.load(std::memory_order_relaxed);
  BRIMSELS_CHECK(Ov != nullptr && R.Done <= R.Total);
  R.Ov.store(nullptr, std::memory_order_relaxed);
  R.Fd.store(-1, std::memory_order_relaxed);
  Ov->InternalHigh = R.Done;
  Ov->Internal = OverlappedOutcome(R.IsWrite, R.Total, R.Done, Code);  // last: a record that reads completed has its count
  if (RetireRing) {
    Retire(R);
  } else {
    GiveBack(&R);
  }
}

// Submits the rest of the ring's transfer, or completes it when the armed
// faults of the seam refuse it.
void Issue(TRing& R) {
  const int Fd = R.Fd.load(std::memory_order_relaxed);
  size_t Count;
  for (;;) {
    Count = R.Total - R.Done;
    int Err = 0;
    if (sys::FilterTransfer(R.IsWrite ? sys::Op::Pwrite : sys::Op::Pread, &Count, &Err)) break;
    if (Err == EINTR) continue;
    Finish(R, ErrnoToWin32(Err));
    return;
  }
  io_uring_sqe* Sqe = io_uring_get_sqe(&R.Ring);
  if (Sqe == nullptr) RingFailure("get_sqe", EBUSY);  // cannot happen: one request per ring
  const uint64_t At = R.Offset + R.Done;
  // The copy to or from the page cache then runs in a kernel worker beside
  // the caller, not inside the submit call (nor, for a read of pages not
  // cached yet, in the caller's wait).
  if (R.IsWrite) {
    io_uring_prep_write(Sqe, Fd, R.Buf + R.Done, static_cast<unsigned>(Count), At);
  } else {
    io_uring_prep_read(Sqe, Fd, R.Buf + R.Done, static_cast<unsigned>(Count), At);
  }
  Sqe->flags |= IOSQE_ASYNC;
  io_uring_sqe_set_data64(Sqe, kRequest);
  for (;;) {
    const int Res = sys::UringSubmit(&R.Ring);
    if (Res >= 0) return;
    if (Res == -EINTR) continue;
    // Refused as a whole: the entry stays queued, so it becomes a no-op
    // whose completion is ignored.
    io_uring_prep_nop(Sqe);
    io_uring_sqe_set_data64(Sqe, kNeutralised);
    if (!EnterForbidden(-Res)) {
      Finish(R, ErrnoToWin32(-Res), true);  // a passing refusal: the request fails with its cause
      return;
    }
    // The ring was made but may not be entered (a sandbox that filters
    // io_uring_enter): the thread's requests go to the synchronous fallback
    // from this one on, as when no ring can be made.
    if (TThreadRings* Mine = ThreadRings()) Mine->Refused = true;
    DWORD Moved = 0;
    const DWORD Code = SyncTransfer(Fd, R.IsWrite, R.Buf + R.Done, R.Total - R.Done,
                                    static_cast<int64_t>(R.Offset + R.Done), &Moved);
    R.Done += Moved;
    Finish(R, Code, true);
    return;
  }
}

// Takes in one completion of the ring; true when the request is over (the
// ring then went back). A no-op left by a refused submission is passed over.
bool Handle(TRing& R, io_uring_cqe* Cqe) {
  const uint64_t Data = io_uring_cqe_get_data64(Cqe);
  const int Res = Cqe->res;
  io_uring_cqe_seen(&R.Ring, Cqe);
  if (Data != kRequest) return false;
  if (Res < 0) {
    if (Res == -EINTR) {
      Issue(R);
      return R.Ov.load(std::memory_order_relaxed) == nullptr;
    }
    Finish(R, ErrnoToWin32(-Res));
    return true;
  }
  R.Done += static_cast<DWORD>(Res);
  if (!R.IsWrite || R.Done == R.Total) {
    Finish(R, ERROR_SUCCESS);  // a short read is final: the data ends there
    return true;
  }
  if (Res == 0) {
    Finish(R, ERROR_WRITE_FAULT);
    return true;
  }
  Issue(R);  // a write cut short without a cause: the rest, until it has one
  return R.Ov.load(std::memory_order_relaxed) == nullptr;
}

// Waits until R's request is over.
void WaitFor(TRing& R) {
  for (;;) {
    io_uring_cqe* Cqe = nullptr;
    const int Res = sys::UringWaitCqe(&R.Ring, &Cqe);
    if (Res == -EINTR) continue;
    if (Res < 0) RingFailure("wait", -Res);
    if (Handle(R, Cqe)) return;
  }
}

// Takes in the completions already there; R's request may be over then.
void TakeReady(TRing& R) {
  io_uring_cqe* Cqe = nullptr;
  while (R.Ov.load(std::memory_order_relaxed) != nullptr && io_uring_peek_cqe(&R.Ring, &Cqe) == 0)
    if (Handle(R, Cqe)) return;
}

}  // namespace

bool Available() {
  TThreadRings* Mine = ThreadRings();
  if (Mine == nullptr) return false;
  if (Mine->Usable < 0) {
    // Asked once per thread: a ring had (from the pool, or made now) stays in
    // the thread's cache for its first request.
    TRing* R = TakeRing(Mine);
    Mine->Usable = R != nullptr ? 1 : 0;
    if (R != nullptr) GiveBack(R);
  }
  return Mine->Usable == 1 && !Mine->Refused;
}

bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite) {
  if (HolderOf(Ov) != nullptr) return false;
  TRing* R = Count == 0 ? nullptr : TakeRing(ThreadRings());
  if (R == nullptr) {
    // Nothing to move, or no ring to be had: done at once.
    DWORD Done = 0;
    const DWORD Code = SyncTransfer(Fd, IsWrite, Buf, Count, static_cast<int64_t>(Offset), &Done);
    Ov->InternalHigh = Done;
    Ov->Internal = OverlappedOutcome(IsWrite, Count, Done, Code);
    return true;
  }
  R->Fd.store(Fd, std::memory_order_relaxed);
  R->Buf = static_cast<uint8_t*>(Buf);
  R->Total = Count;
  R->Done = 0;
  R->Offset = Offset;
  R->IsWrite = IsWrite;
  Ov->InternalHigh = kTokenTag + static_cast<DWORD>(R->Index);
  Ov->Internal = STATUS_PENDING;
  R->Ov.store(Ov, std::memory_order_release);
  Issue(*R);
  return true;
}

bool Owns(const OVERLAPPED* Ov) { return HolderOf(Ov) != nullptr; }

void Complete(OVERLAPPED* Ov, bool Block) {
  TRing* R = HolderOf(Ov);
  if (R == nullptr) return;
  if (Block) {
    WaitFor(*R);
  } else {
    TakeReady(*R);
  }
}

void CompleteAllOn(int Fd) {
  for (std::atomic<TRing*>& Slot : GRings) {
    TRing* R = Slot.load(std::memory_order_acquire);
    if (R == nullptr) continue;
    OVERLAPPED* Ov = R->Ov.load(std::memory_order_acquire);
    if (Ov != nullptr && R->Fd.load(std::memory_order_relaxed) == Fd && HolderOf(Ov) == R) WaitFor(*R);
  }
}

}  // namespace Brimsels::uring

#endif
