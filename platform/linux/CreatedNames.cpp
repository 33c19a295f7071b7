#include <Brimsels/platform/linux/CreatedNames.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTracked = 4096;

// GNames[H]: the name H's CreateFileA created (malloc'd), until it is synced
// or H is closed; nullptr otherwise. Exchanged whole, so that no lock is held
// anywhere (nor across a fork).
std::atomic<char*> GNames[kTracked];

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTracked; }

// The path of the file Handle has open now, through /proc; "" when it cannot
// be told (no /proc, or a file no longer linked).
std::string PathNow(HANDLE Handle) {
  const std::string Link = "/proc/self/fd/" + std::to_string(Handle);
  char Buf[4096];
  const ssize_t Got = sys::Readlink(Link.c_str(), Buf, sizeof Buf);
  if (Got <= 0 || static_cast<size_t>(Got) >= sizeof Buf || Buf[0] != '/') return {};
  const std::string Path(Buf, static_cast<size_t>(Got));
  if (Path.size() > 10 && Path.compare(Path.size() - 10, 10, " (deleted)") == 0) return {};
  return Path;
}

// The directory that holds Path: "." for a name without a slash.
std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

DWORD SyncDirectory(const std::string& Directory) {
  const int Fd = RetryOnEintr([&] { return sys::Open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (Fd < 0) return ErrnoToWin32(errno);
  const bool Synced = RetryOnEintr([&] { return sys::Fsync(Fd); }) == 0;
  const int Err = errno;
  sys::Close(Fd);
  // A file system that cannot sync a directory (EINVAL) keeps its names
  // without it.
  return Synced || Err == EINVAL ? ERROR_SUCCESS : ErrnoToWin32(Err);
}

}  // namespace

void RememberCreated(HANDLE Handle, const char* Name) {
  if (!Tracked(Handle)) return;
  char* Copy = strdup(Name);  // no copy (no memory): the /proc path is all there is
  std::free(GNames[Handle].exchange(Copy, std::memory_order_acq_rel));
}

void ForgetCreated(HANDLE Handle) {
  if (Tracked(Handle)) std::free(GNames[Handle].exchange(nullptr, std::memory_order_acq_rel));
}

DWORD SyncCreatedName(HANDLE Handle) {
  std::string Path;
  char* Name = nullptr;
  if (Tracked(Handle)) {
    Name = GNames[Handle].exchange(nullptr, std::memory_order_acq_rel);
    if (Name == nullptr) return ERROR_SUCCESS;  // an existing file, or synced already
  }
  Path = PathNow(Handle);
  if (Path.empty() && Name != nullptr) Path = Name;
  const DWORD Code = Path.empty() ? ERROR_SUCCESS : SyncDirectory(DirectoryOf(Path));
  if (Code != ERROR_SUCCESS && Name != nullptr) {
    // Kept for the next flush, unless the handle has been given a name since.
    char* Expected = nullptr;
    if (GNames[Handle].compare_exchange_strong(Expected, Name, std::memory_order_acq_rel)) Name = nullptr;
  }
  std::free(Name);
  return Code;
}

}  // namespace Brimsels::Win32
