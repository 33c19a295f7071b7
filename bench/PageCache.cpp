/*
 * Evicts a file from the page cache and measures how much of it is still there; each function
 * opens the file for itself and keeps nothing between calls.
 */
#include "bench/PageCache.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

std::string DropFromPageCache(const std::string& Name) {
  const int Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Name + ": " + std::strerror(errno);
  std::string Error;
  // Dirty pages cannot be dropped, so the write-back comes first; if it fails the advice is still
  // given, and this first error is the one returned.
  if (fdatasync(Fd) != 0) Error = "fdatasync: " + std::string(std::strerror(errno));
  const int Rc = posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED);
  // posix_fadvise returns its error number and does not set errno.
  if (Rc != 0 && Error.empty()) Error = "posix_fadvise: " + std::string(std::strerror(Rc));
  close(Fd);
  return Error;
}

double ResidentShare(const std::string& Name) {
  const int Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return -1;
  struct stat St{};
  if (fstat(Fd, &St) != 0 || St.st_size == 0) {
    close(Fd);
    return St.st_size == 0 ? 0 : -1;
  }
  const size_t Size = static_cast<size_t>(St.st_size);
  void* Map = mmap(nullptr, Size, PROT_READ, MAP_SHARED, Fd, 0);
  close(Fd);
  if (Map == MAP_FAILED) return -1;
  const long Page = sysconf(_SC_PAGESIZE);
  // Rounded up, as mincore fills one byte per page touched: 4097 bytes in 4096-byte pages need
  // two.
  const size_t Pages = (Size + static_cast<size_t>(Page) - 1) / static_cast<size_t>(Page);
  std::vector<unsigned char> Vec(Pages);
  double Share = -1;
  if (mincore(Map, Size, Vec.data()) == 0) {
    size_t Resident = 0;
    // Only the lowest bit tells residency; the others are reserved.
    for (unsigned char V : Vec) Resident += V & 1;
    Share = static_cast<double>(Resident) / static_cast<double>(Pages);
  }
  munmap(Map, Size);
  return Share;
}
