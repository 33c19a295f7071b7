// Windows carries every overlapped request itself: there is one back end and
// nothing to force.
#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

TIoBackend CurrentIoBackend() { return TIoBackend::Native; }

void ForceIoBackend(TIoBackend) {}

void ForceSyncIo(bool) {}

const char* IoBackendName(TIoBackend Backend) {
  switch (Backend) {
    case TIoBackend::Native: return "native";
  }
  return "unknown";
}

}  // namespace Brimsels
