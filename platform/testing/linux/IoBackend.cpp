// ForceSyncIo for the test programs: the flag the back end asks at each request.
#include <atomic>

#include <Brimsels/platform/linux/Seam.h>
#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

namespace {

std::atomic<bool> GForced{false};

}  // namespace

bool SyncIoForcedByCaller() { return GForced.load(std::memory_order_relaxed); }

void ForceSyncIo(bool Force) { GForced.store(Force, std::memory_order_relaxed); }

}  // namespace Brimsels
