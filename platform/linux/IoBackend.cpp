#include <Brimsels/platform/testing/IoBackend.h>

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <Brimsels/platform/linux/IoBackendSelect.h>
#include <Brimsels/platform/linux/MonotonicClock.h>
#include <Brimsels/platform/linux/Seam.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/UringRing.h>

namespace Brimsels {

namespace {

// No machinery forced.
constexpr int kChoose = -1;

bool EnvironmentForcesSync() {
  const char* V = std::getenv("BRIMSELS_SYNC_IO");
  return V != nullptr && V[0] != '\0' && std::strcmp(V, "0") != 0;
}

int EnvironmentBackend() {
  const char* V = std::getenv("BRIMSELS_IO");
  if (V == nullptr) return kChoose;
  if (std::strcmp(V, "thread") == 0) return static_cast<int>(TIoBackend::Thread);
  if (std::strcmp(V, "uring") == 0) return static_cast<int>(TIoBackend::Uring);
  if (std::strcmp(V, "sync") == 0) return static_cast<int>(TIoBackend::Sync);
  return kChoose;
}

// What the environment asks, read once. Kept in one atomic word rather than
// function-local statics, whose guard, held by a thread reading them while
// another thread forks, would stay held in the child; two threads that read
// the environment at once find the same.
struct TEnvironment {
  bool Sync;
  int Backend;
};
std::atomic<int32_t> GEnvironment{0};  // 0: not read yet; else 1 + Sync + 2 * (Backend + 1)

TEnvironment Environment() {
  int32_t Word = GEnvironment.load(std::memory_order_relaxed);
  if (Word == 0) {
    Word = 1 + (EnvironmentForcesSync() ? 1 : 0) + 2 * (EnvironmentBackend() + 1);
    GEnvironment.store(Word, std::memory_order_relaxed);
  }
  return TEnvironment{((Word - 1) & 1) != 0, (Word - 1) / 2 - 1};
}

// With one CPU to run on, a second thread (an I/O thread or the kernel's
// io_uring worker) and the caller take turns on it: nothing overlaps, and each
// request costs the hand-over and back. Measured pinned to one core, the
// cursor writer took 16 % longer through the ring than through pread/pwrite,
// the reader and the Write-per-piece writer about 5 %. The answer is kept for
// kAskEveryNs per thread (the CPUs a thread may run on are its own): a
// process moved onto one CPU, or off it, follows within that time, and a
// stream of blocks does not pay a system call for each (4 µs on this VM,
// against 60 µs for a block's write). A request in flight is finished by the
// machinery that started it. A query that fails leaves the choice to the
// other rules.
constexpr int64_t kAskEveryNs = 10000000;

// The CPUs the calling thread may run on, 0 when the query failed.
int CpusAllowed() {
  thread_local int64_t AskedAt = 0;  // 0: never asked
  thread_local int Count = 0;
  const int64_t Now = MonotonicNs();
  if (AskedAt != 0 && Now - AskedAt < kAskEveryNs) return Count;
  cpu_set_t Set;
  CPU_ZERO(&Set);
  Count = sys::SchedGetaffinity(&Set) == 0 ? CPU_COUNT(&Set) : 0;
  AskedAt = Now;
  return Count;
}

bool OnOneCpuOnly() { return CpusAllowed() == 1; }

// A caller that streams two files through I/O threads (a copy: the source's
// read-ahead, the copy's writes) keeps three threads busy. Where it may run
// on three CPUs or fewer, they take turns with each other and with whatever
// else runs there, and the copy's writes are better made at once beside the
// read-ahead: a 1 GiB copy from the page cache, the face's chunks() into its
// writer pinned to three CPUs that others shared, took a median of 415 ms
// with both handed over and 224 ms with the writes made at once (12 runs).
constexpr int kCpusForTwoStreams = 3;

// Uring where the thread can have a ring, else the fallback.
TIoBackend RingOrSync() { return uring::Available() ? TIoBackend::Uring : TIoBackend::Sync; }

TIoBackend Resolve(TIoBackend Wanted) { return Wanted == TIoBackend::Uring ? RingOrSync() : Wanted; }

}  // namespace

TIoBackend ChooseIoBackend(bool Unbuffered, bool WaitedAtOnce, bool SecondStream) {
  const TEnvironment Env = Environment();
  const bool SyncFromEnvironment = Env.Sync;
  const int FromEnvironment = Env.Backend;
  if (SyncFromEnvironment) return TIoBackend::Sync;
  if (TIoBackend Forced{}; IoBackendForcedByCaller(&Forced)) return Resolve(Forced);
  if (FromEnvironment != kChoose) return Resolve(static_cast<TIoBackend>(FromEnvironment));
  // Handed over, a request its caller waits for at once costs the thread's
  // wake besides the transfer; made here it costs the transfer alone, and no
  // question about the CPUs either.
  if (WaitedAtOnce && !Unbuffered) return TIoBackend::Sync;
  if (OnOneCpuOnly()) return TIoBackend::Sync;
  if (SecondStream && !Unbuffered) {
    const int Cpus = CpusAllowed();
    if (Cpus > 0 && Cpus <= kCpusForTwoStreams) return TIoBackend::Sync;
  }
  // Buffered writes through io_uring go to a kernel worker thread on ext4, which
  // spends much of its time waking the submitter: an I/O thread of our own
  // wrote the same blocks faster. Around the cache the ring reads as fast.
  if (Unbuffered && uring::Available()) return TIoBackend::Uring;
  return TIoBackend::Thread;
}

TIoBackend CurrentIoBackend() { return ChooseIoBackend(false); }

const char* IoBackendName(TIoBackend Backend) {
  switch (Backend) {
    case TIoBackend::Thread: return "thread";
    case TIoBackend::Uring: return "io_uring";
    case TIoBackend::Sync: return "sync";
  }
  return "unknown";
}

}  // namespace Brimsels
