/*
 * Mounts a size-limited tmpfs on a folder inside FDir; when a step fails, FWhy keeps its errno
 * text and FMounted stays false.
 */
#include "support/linux/SmallTmpfs.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

TSmallTmpfs::TSmallTmpfs(int64_t Bytes) : FMount(FDir.File("fs")) {
  if (mkdir(FMount.c_str(), 0755) != 0) {
    FWhy = std::string("mkdir: ") + std::strerror(errno);
    return;
  }
  const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0755";
  if (mount("tmpfs", FMount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) != 0) {
    FWhy = std::string("mount: ") + std::strerror(errno);
    return;
  }
  FMounted = true;
}

TSmallTmpfs::~TSmallTmpfs() {
  // A plain unmount fails while a file is open; MNT_DETACH then takes the mount out of the tree at
  // once.
  if (FMounted && umount2(FMount.c_str(), 0) != 0) umount2(FMount.c_str(), MNT_DETACH);
  // The folder, and with it the mount point, goes with FDir.
}
