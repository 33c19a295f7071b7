/*
 * Answers Win32 questions about volumes and paths with Linux calls. Free space combines three
 * sources: fstat names the device, sysfs gives that device's sector size, and statvfs supplies the
 * block counts, which are then rescaled to clusters. Path expansion works on text and asks the
 * system only for the current directory. The volume lookup compares device numbers while climbing
 * from a name towards the root. Failures leave their reason in GetLastError.
 */
#include <Brimsels/platform/linux/Win32Volume.h>

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/Seam.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels::Win32 {

namespace {

constexpr DWORD kDefaultSectorSize = 512;

// The number held in a small sysfs file, or 0.
DWORD ReadSysfsNumber(const std::string& Path) {
  const int Fd = RetryOnEintr([&] { return sys::Open(Path.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (Fd < 0) return 0;
  char Text[32];
  const ssize_t N = RetryOnEintr([&] { return sys::Read(Fd, Text, sizeof Text - 1); });
  sys::Close(Fd);
  if (N <= 0) return 0;
  DWORD Value = 0;
  // Parsing stops at the first character that is no digit, such as a closing newline: "4096\n"
  // gives 4096.
  for (ssize_t I = 0; I < N && Text[I] >= '0' && Text[I] <= '9'; ++I) {
    Value = Value * 10 + static_cast<DWORD>(Text[I] - '0');
    // Checked after each digit, so Value is at most 1048576 before the next multiplication and
    // cannot overflow 32 bits.
    if (Value > (1u << 20)) return 0;
  }
  return Value;
}

// The logical block size of the block device behind Device: its own queue, or
// for a partition its parent's; 512 when there is no block device (tmpfs,
// overlay and other virtual file systems).
DWORD LogicalBlockSize(dev_t Device) {
  const std::string Base =
      "/sys/dev/block/" + std::to_string(major(Device)) + ":" + std::to_string(minor(Device));
  // The entry under /sys/dev/block is a symbolic link, and the kernel takes ".." from its target,
  // so for a partition the second leaf reaches the whole disk's queue.
  for (const char* Leaf : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
    const DWORD Size = ReadSysfsNumber(Base + Leaf);
    // A missing or unreadable file gives 0 and fails here, which moves on to the next leaf. The
    // mask test admits powers of two only: 4096 & 4095 is 0.
    if (Size >= 512 && (Size & (Size - 1)) == 0) return Size;
  }
  return kDefaultSectorSize;
}

DWORD Clamp32(uint64_t V) { return V > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(V); }

}  // namespace

BOOL GetDiskFreeSpaceA(const char* lpRootPathName, DWORD* lpSectorsPerCluster, DWORD* lpBytesPerSector,
                       DWORD* lpNumberOfFreeClusters, DWORD* lpTotalNumberOfClusters) {
  NoteSectorQueryRoot(lpRootPathName);
  const char* Root = lpRootPathName != nullptr ? lpRootPathName : ".";
  const int Fd = RetryOnEintr([&] { return sys::Open(Root, O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
  if (Fd < 0) {
    // A root that exists but is no directory also ends up as ERROR_PATH_NOT_FOUND.
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat St {};
  struct statvfs Vfs {};
  const bool Ok = RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) == 0 &&
                  RetryOnEintr([&] { return sys::Statvfs(Root, &Vfs); }) == 0;
  // Saved before the close, which may overwrite errno.
  const int Err = errno;
  sys::Close(Fd);
  if (!Ok) {
    SetLastError(ErrnoToWin32(Err));
    return FALSE;
  }

  DWORD Sector = BytesPerSectorOverride();
  if (Sector == 0) Sector = LogicalBlockSize(St.st_dev);
  // statvfs counts its blocks in units of f_frsize; f_bsize serves only when that is 0.
  const uint64_t Fragment = Vfs.f_frsize != 0 ? Vfs.f_frsize : Vfs.f_bsize;
  // A 4096-byte fragment with 512-byte sectors gives 8. A sector larger than the fragment would
  // give 0, so at least 1 is kept, and ClusterBytes, a divisor below, stays above 0.
  const DWORD SectorsPerCluster = std::max<DWORD>(1, Clamp32(Fragment / Sector));
  const uint64_t ClusterBytes = static_cast<uint64_t>(SectorsPerCluster) * Sector;
  if (lpSectorsPerCluster != nullptr) *lpSectorsPerCluster = SectorsPerCluster;
  if (lpBytesPerSector != nullptr) *lpBytesPerSector = Sector;
  // f_bavail leaves out blocks reserved for privileged users. With 1024-byte fragments and
  // 4096-byte clusters, 1000 available blocks become 250 clusters.
  if (lpNumberOfFreeClusters != nullptr)
    *lpNumberOfFreeClusters = Clamp32(static_cast<uint64_t>(Vfs.f_bavail) * Fragment / ClusterBytes);
  if (lpTotalNumberOfClusters != nullptr)
    *lpTotalNumberOfClusters = Clamp32(static_cast<uint64_t>(Vfs.f_blocks) * Fragment / ClusterBytes);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFullPathNameA(const char* lpFileName, DWORD nBufferLength, char* lpBuffer, char** lpFilePart) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpFileName[0] == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string Full;
  const bool Network = lpFileName[0] == '\\' && lpFileName[1] == '\\';
  if (Network) {
    Full = lpFileName;  // a network path: nothing here to expand it against
  } else {
    std::string Joined;
    if (lpFileName[0] != '/') {
      char Cwd[4096];
      if (sys::Getcwd(Cwd, sizeof Cwd) == nullptr) {
        SetLastError(ErrnoToWin32(errno));
        return 0;
      }
      Joined = Cwd;
      Joined += '/';
    }
    Joined += lpFileName;
    // Fold "." and ".." segments by text alone; symbolic links stay as named.
    Full.assign(1, '/');  // (assigning a literal trips a false -Wrestrict in g++ 12)
    // Full ends in '/' after every step of this loop; both the append and the ".." case rely on
    // it.
    size_t At = 0;
    while (At < Joined.size()) {
      size_t End = Joined.find('/', At);
      if (End == std::string::npos) End = Joined.size();
      const std::string_view Segment(Joined.data() + At, End - At);
      At = End + 1;
      if (Segment.empty() || Segment == ".") continue;
      if (Segment == "..") {
        // The search starts before the closing '/': "/a/b/" is cut after the slash at index 2,
        // leaving "/a/". At the root, ".." has no effect.
        if (Full.size() > 1) Full.resize(std::max<size_t>(1, Full.rfind('/', Full.size() - 2) + 1));
        continue;
      }
      Full.append(Segment);
      Full += '/';
    }
    // A name that ended in a separator keeps it; otherwise the last one goes.
    if (Full.size() > 1 && Joined.back() != '/') Full.pop_back();
  }

  const auto Length = static_cast<DWORD>(Full.size());
  // This size counts the terminator, while the success result does not: "/a" needs 3 bytes but
  // returns 2 once written.
  if (lpBuffer == nullptr || nBufferLength <= Length) return Length + 1;  // the size needed
  std::memcpy(lpBuffer, Full.c_str(), Full.size() + 1);
  // The file part points into the caller's buffer, and is null when the path ends in a separator.
  if (lpFilePart != nullptr) {
    const size_t Slash = Full.find_last_of(Network ? "\\/" : "/");
    const size_t Name = Slash == std::string::npos ? 0 : Slash + 1;
    *lpFilePart = Name < Full.size() ? lpBuffer + Name : nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Length;
}

BOOL GetVolumePathNameA(const char* lpszFileName, char* lpszVolumePathName, DWORD cchBufferLength) {
  if (lpszFileName == nullptr || lpszFileName[0] != '/' || lpszVolumePathName == nullptr) {
    SetLastError(lpszFileName == nullptr || lpszVolumePathName == nullptr ? ERROR_INVALID_PARAMETER
                                                                          : ERROR_INVALID_NAME);
    return FALSE;
  }
  const auto DeviceOf = [](const std::string& Path, dev_t* Device) {
    const int Fd = RetryOnEintr([&] { return sys::Open(Path.c_str(), O_PATH | O_CLOEXEC, 0); });
    if (Fd < 0) return false;
    struct stat St {};
    const bool Ok = RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) == 0;
    sys::Close(Fd);
    *Device = St.st_dev;
    return Ok;
  };
  // Parent of a path without a trailing '/': "/a/b" -> "/a", "/a" -> "/".
  const auto ParentOf = [](const std::string& Path) {
    // The path begins with '/', as checked on entry, so a slash is always found.
    const size_t Slash = Path.rfind('/');
    return Slash == 0 ? std::string(1, '/') : Path.substr(0, Slash);
  };
  std::string Path(lpszFileName);
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  dev_t Device = 0;
  while (Path.size() > 1 && !DeviceOf(Path, &Device)) Path = ParentOf(Path);
  // The loop above stops at "/" without querying it, so the root is asked here.
  if (Path.size() == 1 && !DeviceOf(Path, &Device)) {
    SetLastError(ErrnoToWin32(errno));
    return FALSE;
  }
  // Climbs while the parent is on the same device. If /mnt/x is a mount point, "/mnt/x/f" moves up
  // to "/mnt/x" and stops there, since /mnt has another device number. A parent that cannot be
  // queried also ends the climb.
  while (Path.size() > 1) {
    dev_t Above = 0;
    const std::string Parent = ParentOf(Path);
    if (!DeviceOf(Parent, &Above) || Above != Device) break;
    Path = Parent;
  }
  if (Path.back() != '/') Path += '/';
  if (Path.size() + 1 > cchBufferLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::memcpy(lpszVolumePathName, Path.c_str(), Path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace Brimsels::Win32
