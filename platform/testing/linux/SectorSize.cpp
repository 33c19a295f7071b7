// OverrideBytesPerSector for the test programs: the value GetDiskFreeSpaceA asks for.
#include <atomic>

#include "platform/linux/Seam.h"

namespace {

std::atomic<DWORD> GBytesPerSector{0};

}  // namespace

DWORD BytesPerSectorOverride() { return GBytesPerSector.load(std::memory_order_relaxed); }

void OverrideBytesPerSector(DWORD BytesPerSector) {
  GBytesPerSector.store(BytesPerSector, std::memory_order_relaxed);
}
