// OverrideBytesPerSector and LastSectorQueryRoot for the test programs: the
// value GetDiskFreeSpaceA asks for, and the root it was last asked about.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>

#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels {

namespace {

std::atomic<DWORD> GBytesPerSector{0};

std::mutex GRootLock;
// Held across fork by the forking thread, so that no other thread holds it
// then: a child forked while another thread notes a call finds it free.
[[maybe_unused]] const bool GRootLockWatchesForks = pthread_atfork([] { GRootLock.lock(); }, [] { GRootLock.unlock(); }, [] { GRootLock.unlock(); }) == 0;
std::string GLastRoot;  // guarded by GRootLock

}  // namespace

DWORD Win32::BytesPerSectorOverride() { return GBytesPerSector.load(std::memory_order_relaxed); }

void Win32::NoteSectorQueryRoot(const char* Root) {
  std::lock_guard<std::mutex> Lock(GRootLock);
  GLastRoot = Root != nullptr ? Root : "";
}

void OverrideBytesPerSector(DWORD BytesPerSector) {
  GBytesPerSector.store(BytesPerSector, std::memory_order_relaxed);
}

std::string LastSectorQueryRoot() {
  std::lock_guard<std::mutex> Lock(GRootLock);
  return GLastRoot;
}

}  // namespace Brimsels
