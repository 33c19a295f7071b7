#include <Brimsels/platform/linux/IoThread.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

#include <Brimsels/platform/linux/CacheFlush.h>
#include <Brimsels/platform/linux/MonotonicClock.h>
#include <Brimsels/platform/linux/Preallocate.h>
#include <Brimsels/platform/linux/MadeOnce.h>
#include <Brimsels/platform/linux/SyncIo.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/rtl/Check.h>
#include <Brimsels/platform/rtl/HandOver.h>

namespace Brimsels::iothread {
namespace {

constexpr int32_t kMaxThreads = 64;    // I/O threads per process; beyond, the caller transfers itself
constexpr size_t kStackSize = 64 * 1024;
// How long a side spins for the other before it sleeps on their word. Each
// side learns it from its own last wait: a wait that was answered within
// kMaxSpinNs is spun half again as long next time, so that a steady stream
// (a reader walking one block while the next is read, a writer filling one
// while the last is written) never sleeps and never pays for a wake; a wait
// that took longer falls back to kMinSpinNs, which costs little besides the
// sleep it precedes.
constexpr int64_t kMinSpinNs = 20000;
constexpr int64_t kMaxSpinNs = 500000;

// The states of an I/O thread's hand-over word.
constexpr uint32_t kIdle = 0;     // no request; the thread waits for one
constexpr uint32_t kPosted = 1;   // a request not taken up yet
constexpr uint32_t kRunning = 2;  // taken up by the thread, or by its holder's wait
constexpr uint32_t kDone = 3;     // the thread's outcome, for the holder to take

// One thread of the pool. Invariant: a thread is either in the pool's idle
// list (State kIdle, Ov null) or held by exactly one request, whose record is
// Ov; only the thread that started it posts to it. Whoever uses the record
// next (any thread, in the order its callers keep) completes it. A posted request is taken up by whoever first turns kPosted
// into kRunning: the thread, or its holder's wait when the thread has not got
// to it yet (a thread woken from its sleep can take longer to come than the
// transfer itself takes). Only the thread turns kRunning into kDone.
struct TIoThread {
  alignas(64) std::atomic<uint32_t> State{kIdle};
  std::atomic<uint32_t> ThreadAsleep{0};  // the thread sleeps, or is about to, on State
  std::atomic<uint32_t> CallerAsleep{0};  // its holder sleeps, or is about to, on State
  int64_t ThreadSpinNs = kMinSpinNs;      // the thread's own, for its wait for a request
  int64_t CallerSpinNs = kMinSpinNs;      // its holder's, for the wait for an outcome
  int32_t Index = 0;                      // its place in GThreads, for a record's token
  // The request, written by the holder before kPosted. Fd and Ov are read
  // by a close of any handle, which looks for the requests on its own.
  std::atomic<int> Fd{-1};
  std::atomic<OVERLAPPED*> Ov{nullptr};
  uint8_t* Buf = nullptr;
  DWORD Count = 0;
  DWORD FirstCount = 0;  // what the seam's faults left of the first call's count
  int64_t Offset = 0;
  bool IsWrite = false;
  // Its outcome, written by the thread before kDone.
  DWORD Done = 0;
  DWORD Code = ERROR_SUCCESS;
  TIoThread* NextIdle = nullptr;
};

const uint32_t* Word(const TIoThread& T) { return reinterpret_cast<const uint32_t*>(&T.State); }

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The spin after a wait that took Waited: see kMinSpinNs.
int64_t NextSpin(int64_t Waited) {
  if (Waited > kMaxSpinNs) return kMinSpinNs;
  const int64_t Spin = Waited + Waited / 2;
  return Spin < kMinSpinNs ? kMinSpinNs : Spin > kMaxSpinNs ? kMaxSpinNs : Spin;
}

// Waits until T's word reads Wanted: spins for SpinNs, then sleeps on the
// word with Asleep set, so that the other side knows to wake it; SpinNs is
// then learned from how long the wait took. The pairs (Asleep set, State
// read) here and (State written, Asleep read) on the other side are
// sequentially consistent, so either this side sees the new state or the
// other side sees Asleep and wakes it.
void Await(TIoThread& T, uint32_t Wanted, std::atomic<uint32_t>& Asleep, int64_t& SpinNs) {
  if (T.State.load(std::memory_order_acquire) == Wanted) return;
  const int64_t Began = MonotonicNs();
  const int64_t Until = Began + SpinNs;
  do {
    for (int I = 0; I < 64; ++I) {
      Relax();
      if (T.State.load(std::memory_order_acquire) == Wanted) {
        SpinNs = NextSpin(MonotonicNs() - Began);
        return;
      }
    }
  } while (MonotonicNs() < Until);
  for (;;) {
    Asleep.store(1, std::memory_order_seq_cst);
    const uint32_t Seen = T.State.load(std::memory_order_seq_cst);
    if (Seen == Wanted) break;
    sys::FutexWait(Word(T), Seen);  // a signal, a stray wake or a failure: the state is read again
  }
  Asleep.store(0, std::memory_order_relaxed);
  SpinNs = NextSpin(MonotonicNs() - Began);
}

// Sets T's word to Value and wakes the other side if it sleeps on it.
void Publish(TIoThread& T, uint32_t Value, std::atomic<uint32_t>& OtherAsleep) {
  T.State.store(Value, std::memory_order_seq_cst);
  if (OtherAsleep.load(std::memory_order_seq_cst) != 0) sys::FutexWake(Word(T));
}

// Carries out T's request. Its first call was filtered by the caller at the
// start; a first count cut short there is a write to continue for the rest
// (with its own filtering), or the end of a read, as on the ring.
DWORD Transfer(TIoThread& T, DWORD* Done) {
  const sys::Op Call = T.IsWrite ? sys::Op::Pwrite : sys::Op::Pread;
  const int Fd = T.Fd.load(std::memory_order_relaxed);
  if (T.IsWrite) ReserveAhead(Fd, static_cast<uint64_t>(T.Offset), static_cast<uint64_t>(T.Offset) + T.Count);
  if (T.FirstCount == 0) {
    *Done = 0;
    return T.IsWrite ? ERROR_WRITE_FAULT : ERROR_SUCCESS;  // as the system call of 0 bytes ends
  }
  sys::PassNextCall(Call);
  DWORD Code = SyncTransfer(Fd, T.IsWrite, T.Buf, T.FirstCount, T.Offset, Done);
  sys::PassNextCall(sys::Op::Count_);
  if (Code == ERROR_SUCCESS && T.IsWrite && *Done < T.Count) {
    DWORD More = 0;
    Code = SyncTransfer(Fd, true, T.Buf + *Done, T.Count - *Done, T.Offset + *Done, &More);
    *Done += More;
  }
  return Code;
}

void* RunIoThread(void* Arg) {
  TIoThread& T = *static_cast<TIoThread*>(Arg);
  for (;;) {
    Await(T, kPosted, T.ThreadAsleep, T.ThreadSpinNs);
    uint32_t Posted = kPosted;
    if (!T.State.compare_exchange_strong(Posted, kRunning, std::memory_order_acquire)) continue;  // its holder took it
    TakeOver(&T);
    DWORD Done = 0;
    const DWORD Code = Transfer(T, &Done);
    // The write's copy left the caller's block in this core's caches as well
    // as the caller's, and the caller's next stores into it would each wait
    // for this core's copy of their line to go (measured on a VM: a block
    // filled a few bytes per call then took up to three times as long to
    // fill). Dropped here all at once, the lines come back to the caller as
    // plain misses, which its hardware fetches ahead.
    if (T.IsWrite) DropFromCaches(T.Buf, T.Count);
    T.Done = Done;
    T.Code = Code;
    HandOver(&T);
    Publish(T, kDone, T.CallerAsleep);
  }
  return nullptr;
}

// The process's threads. Never destroyed, nor is anything here: its threads
// run until the process ends, and the objects of static and thread storage
// that are destroyed at exit, or at their thread's end, may still wait for
// their requests. Invariant: Made counts the threads made since the process
// (or the fork that made it) began; Idle lists those no request holds;
// GThreads[I] is the thread of index I once it is made, and Taken[I] says
// that index is used or being made.
struct TPool {
  std::mutex Lock;
  TIoThread* Idle = nullptr;
  int32_t Made = 0;
  bool Taken[kMaxThreads] = {};
};

std::atomic<TIoThread*> GThreads[kMaxThreads];

// While a request of an I/O thread is in flight, its record's InternalHigh
// holds kTokenTag plus the thread's index: any thread that uses the record
// next finds the request from it, and a record that merely reads as pending
// (set by hand, a copy, one of the parent's after fork) names no thread whose
// request is that record's.
constexpr DWORD kTokenTag = 0x10000;

void ForgetParentRequests();

std::atomic<TPool*> GPool{nullptr};

TPool& Pool();

void PrepareFork() { Pool().Lock.lock(); }
void AfterForkInParent() { Pool().Lock.unlock(); }
void AfterForkInChild() {
  TPool& Q = Pool();
  ForgetParentRequests();
  Q.Idle = nullptr;  // the parent's threads: not in this process
  Q.Made = 0;
  for (bool& T : Q.Taken) T = false;
  Q.Lock.unlock();
}

// The pool, made on first use and never destroyed.
TPool& Pool() { return MadeOnce(GPool, PrepareFork, AfterForkInParent, AfterForkInChild); }

// In a child after fork: the parent's threads are not here, and the requests
// they carry are the parent's. Each record the child inherited in flight is
// completed as refused (ERROR_INVALID_HANDLE: its handle is the parent's), so
// that whatever the child does with its copy of the object ends at once,
// without a byte moved.
void ForgetParentRequests() {
  for (std::atomic<TIoThread*>& Slot : GThreads) {
    TIoThread* T = Slot.load(std::memory_order_relaxed);
    if (T == nullptr) continue;
    if (OVERLAPPED* Ov = T->Ov.load(std::memory_order_relaxed);
        Ov != nullptr && Ov->Internal == STATUS_PENDING && Ov->InternalHigh == kTokenTag + T->Index) {
      Ov->InternalHigh = 0;
      Ov->Internal = ERROR_INVALID_HANDLE;
    }
    Slot.store(nullptr, std::memory_order_relaxed);
  }
}

TIoThread* TakeThread() {
  TPool& P = Pool();
  int32_t Index = -1;
  {
    std::lock_guard<std::mutex> Lock(P.Lock);
    if (TIoThread* T = P.Idle) {
      P.Idle = T->NextIdle;
      T->NextIdle = nullptr;
      return T;
    }
    if (P.Made >= kMaxThreads) return nullptr;
    ++P.Made;
    while (P.Taken[++Index]) {
    }
    P.Taken[Index] = true;
  }
  auto* T = new (std::nothrow) TIoThread;
  pthread_t Id;
  if (T != nullptr) T->Index = Index;
  if (T != nullptr && sys::ThreadCreate(&Id, kStackSize, RunIoThread, T) == 0) {
    pthread_detach(Id);
    GThreads[Index].store(T, std::memory_order_release);
    return T;
  }
  delete T;
  std::lock_guard<std::mutex> Lock(P.Lock);
  --P.Made;
  P.Taken[Index] = false;
  return nullptr;
}

void GiveBack(TIoThread* T) {
  BRIMSELS_CHECK(T->State.load(std::memory_order_relaxed) == kIdle);
  TPool& P = Pool();
  std::lock_guard<std::mutex> Lock(P.Lock);
  T->NextIdle = P.Idle;
  P.Idle = T;
}

// The thread whose request Ov's record is in flight on, else null.
TIoThread* HolderOf(const OVERLAPPED* Ov) {
  if (Ov == nullptr || Ov->Internal != STATUS_PENDING) return nullptr;
  const DWORD Index = Ov->InternalHigh - kTokenTag;
  if (Index >= static_cast<DWORD>(kMaxThreads)) return nullptr;
  TIoThread* T = GThreads[Index].load(std::memory_order_acquire);
  return T != nullptr && T->Ov.load(std::memory_order_relaxed) == Ov ? T : nullptr;
}

// Sees T's request finished: made here when the thread has not taken it up
// yet, else waited for. Either way T.Done and T.Code hold its outcome.
void Finish(TIoThread& T) {
  uint32_t Posted = kPosted;
  if (T.State.compare_exchange_strong(Posted, kRunning, std::memory_order_acquire)) {
    DWORD Done = 0;
    T.Code = Transfer(T, &Done);
    T.Done = Done;
    T.State.store(kDone, std::memory_order_relaxed);
    return;
  }
  Await(T, kDone, T.CallerAsleep, T.CallerSpinNs);
  TakeOver(&T);
}

// Finishes T's request into its record Ov and gives T back to the pool.
void Release(TIoThread& T, OVERLAPPED* Ov) {
  Finish(T);
  T.Ov.store(nullptr, std::memory_order_relaxed);
  T.Fd.store(-1, std::memory_order_relaxed);
  Ov->InternalHigh = T.Done;
  Ov->Internal = OverlappedOutcome(T.IsWrite, T.Count, T.Done, T.Code);  // last: a record that reads completed has its count
  T.State.store(kIdle, std::memory_order_relaxed);  // the pool's lock publishes it
  GiveBack(&T);
}

}  // namespace

bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite) {
  if (Count == 0 || HolderOf(Ov) != nullptr) return false;
  // The armed faults meet the request's first call now, in the order the
  // caller starts its requests, whenever the I/O thread gets to it.
  size_t First = Count;
  for (;;) {
    int Err = 0;
    if (sys::FilterTransfer(IsWrite ? sys::Op::Pwrite : sys::Op::Pread, &First, &Err)) break;
    if (Err == EINTR) continue;
    Ov->InternalHigh = 0;
    Ov->Internal = ErrnoToWin32(Err);  // refused before anything moved
    return true;
  }
  TIoThread* T = TakeThread();
  if (T == nullptr) {
    // The caller makes it; the call the faults have already met is let through.
    DWORD Done = 0;
    TIoThread Here;
    Here.Fd.store(Fd, std::memory_order_relaxed);
    Here.Buf = static_cast<uint8_t*>(Buf);
    Here.Count = Count;
    Here.FirstCount = static_cast<DWORD>(First);
    Here.Offset = static_cast<int64_t>(Offset);
    Here.IsWrite = IsWrite;
    const DWORD Code = Transfer(Here, &Done);
    Ov->InternalHigh = Done;
    Ov->Internal = OverlappedOutcome(IsWrite, Count, Done, Code);
    return true;
  }
  T->FirstCount = static_cast<DWORD>(First);
  T->Fd.store(Fd, std::memory_order_relaxed);
  T->Buf = static_cast<uint8_t*>(Buf);
  T->Count = Count;
  T->Offset = static_cast<int64_t>(Offset);
  T->IsWrite = IsWrite;
  Ov->InternalHigh = kTokenTag + static_cast<DWORD>(T->Index);
  Ov->Internal = STATUS_PENDING;
  T->Ov.store(Ov, std::memory_order_release);
  HandOver(T);
  Publish(*T, kPosted, T->ThreadAsleep);
  return true;
}

bool Owns(const OVERLAPPED* Ov) { return HolderOf(Ov) != nullptr; }

void Complete(OVERLAPPED* Ov, bool Block) {
  TIoThread* T = HolderOf(Ov);
  if (T == nullptr) return;
  if (!Block && T->State.load(std::memory_order_acquire) != kDone) return;
  Release(*T, Ov);
}

void CompleteAllOn(int Fd) {
  for (std::atomic<TIoThread*>& Slot : GThreads) {
    TIoThread* T = Slot.load(std::memory_order_acquire);
    if (T == nullptr) continue;
    OVERLAPPED* Ov = T->Ov.load(std::memory_order_acquire);
    if (Ov != nullptr && T->Fd.load(std::memory_order_relaxed) == Fd && HolderOf(Ov) == T) Release(*T, Ov);
  }
}

int32_t ThreadsMade() {
  TPool& P = Pool();
  std::lock_guard<std::mutex> Lock(P.Lock);
  return P.Made;
}

}  // namespace Brimsels::iothread
