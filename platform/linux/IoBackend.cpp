#include <Brimsels/platform/testing/IoBackend.h>

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <Brimsels/platform/linux/IoBackendSelect.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/UringRing.h>

namespace Brimsels {

namespace {

bool EnvironmentForcesSync() {
  const char* V = std::getenv("BRIMSELS_SYNC_IO");
  return V != nullptr && V[0] != '\0' && std::strcmp(V, "0") != 0;
}

// With one CPU to run on, the kernel's io_uring workers and the caller take
// turns on it: nothing overlaps, and each request costs the hand-over to the
// worker and back. Measured pinned to one core, the cursor writer took 16 %
// longer through the ring than through pread/pwrite, the reader and the
// Write-per-piece writer about 5 %; on two cores the ring was ahead on all
// three. Asked at every request (one system call against a transfer of a
// block), so that a process moved onto one CPU, or off it, follows at its next
// request; a request in flight is finished by the machinery that started it.
// A query that fails leaves the choice to the ring.
bool OnOneCpuOnly() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  return sys::SchedGetaffinity(&Set) == 0 && CPU_COUNT(&Set) == 1;
}

std::atomic<bool> GForced{false};

}  // namespace

bool SyncIoForced() {
  static const bool FromEnvironment = EnvironmentForcesSync();
  return FromEnvironment || GForced.load(std::memory_order_relaxed) || OnOneCpuOnly();
}

TIoBackend CurrentIoBackend() {
  return !SyncIoForced() && uring::Available() ? TIoBackend::Uring : TIoBackend::Sync;
}

void ForceSyncIo(bool Force) { GForced.store(Force, std::memory_order_relaxed); }

const char* IoBackendName(TIoBackend Backend) {
  switch (Backend) {
    case TIoBackend::Uring: return "io_uring";
    case TIoBackend::Sync: return "sync";
  }
  return "unknown";
}

}  // namespace Brimsels
