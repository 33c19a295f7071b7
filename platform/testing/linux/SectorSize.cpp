// OverrideBytesPerSector for the test programs: the value GetDiskFreeSpaceA asks for.
#include <atomic>

#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels {

namespace {

std::atomic<DWORD> GBytesPerSector{0};

}  // namespace

DWORD Win32::BytesPerSectorOverride() { return GBytesPerSector.load(std::memory_order_relaxed); }

void OverrideBytesPerSector(DWORD BytesPerSector) {
  GBytesPerSector.store(BytesPerSector, std::memory_order_relaxed);
}

}  // namespace Brimsels
