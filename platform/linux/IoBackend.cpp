#include "platform/testing/IoBackend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/linux/IoBackendSelect.h"
#include "platform/linux/UringRing.h"

namespace {

bool EnvironmentForcesSync() {
  const char* V = std::getenv("BRIMSELS_SYNC_IO");
  return V != nullptr && V[0] != '\0' && std::strcmp(V, "0") != 0;
}

std::atomic<bool> GForced{false};

}  // namespace

bool SyncIoForced() {
  static const bool FromEnvironment = EnvironmentForcesSync();
  return FromEnvironment || GForced.load(std::memory_order_relaxed);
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
