// ForceIoBackend and ForceSyncIo for the test programs: the back end asks the
// forced one at each request.
#include <atomic>

#include <Brimsels/platform/linux/Seam.h>
#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

namespace {

// No back end forced.
constexpr int kChoose = -1;

std::atomic<int> GForced{kChoose};

}  // namespace

bool IoBackendForcedByCaller(TIoBackend* Backend) {
  const int Forced = GForced.load(std::memory_order_relaxed);
  if (Forced == kChoose) return false;
  *Backend = static_cast<TIoBackend>(Forced);
  return true;
}

void ForceIoBackend(TIoBackend Backend) { GForced.store(static_cast<int>(Backend), std::memory_order_relaxed); }

void ForceSyncIo(bool Force) {
  GForced.store(Force ? static_cast<int>(TIoBackend::Sync) : kChoose, std::memory_order_relaxed);
}

}  // namespace Brimsels
