// The one seam between the platform layer and the kernel. Every system call
// the layer makes goes through these wrappers, so tests can fail the Nth call
// of an operation with a chosen errno (EINTR, ENOSPC, EIO...) or shorten the
// count it reports. The wrappers behave like the calls they wrap: -1 with errno
// set on failure, no retry of their own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>

namespace sys {

enum class Op : uint8_t {
  Open,
  Close,
  Read,
  Write,
  Pread,   // also every read request issued to io_uring
  Pwrite,  // also every write request issued to io_uring
  Lseek,
  Fstat,
  Flock,
  Ftruncate,
  Fadvise,
  Fdatasync,
  Statvfs,
  Count_
};

int Open(const char* Path, int Flags, mode_t Mode);
int Close(int Fd);
ssize_t Read(int Fd, void* Buf, size_t Count);
ssize_t Write(int Fd, const void* Buf, size_t Count);
ssize_t Pread(int Fd, void* Buf, size_t Count, off_t Offset);
ssize_t Pwrite(int Fd, const void* Buf, size_t Count, off_t Offset);
off_t Lseek(int Fd, off_t Offset, int Whence);
int Fstat(int Fd, struct stat* St);
int Flock(int Fd, int Operation);
int Ftruncate(int Fd, off_t Length);
int Fadvise(int Fd, off_t Offset, off_t Length, int Advice);  // returns the error number, as posix_fadvise
int Fdatasync(int Fd);
int Statvfs(const char* Path, struct statvfs* Buf);

// One armed fault: the Nth call of Call from now (1 = the next one), and the
// Times - 1 calls after it, either fail with Errno (nothing is done) or, when
// Errno is 0, move ShortBy fewer bytes than asked (the real transfer is made
// with the smaller count, so the count reported is true).
struct TFault {
  Op Call;
  int32_t Nth = 1;
  int Errno = 0;
  int64_t ShortBy = 0;
  int32_t Times = 1;
};

void ArmFault(const TFault& Fault);
void ClearFaults();

// How a transfer request that is about to be issued is changed by the armed
// faults: returns false with *Errno set when it must fail, or true with *Count
// possibly reduced. The io_uring back end calls it for every request it
// submits, so requests there honour the same faults as Pread and Pwrite.
bool FilterTransfer(Op Call, size_t* Count, int* Errno);

// Calls of each operation made so far (faulted ones included).
uint64_t CallCount(Op Call);
void ResetCallCounts();

// Arms a fault for the life of the object and clears all faults after it.
class ScopedFault final {
 public:
  explicit ScopedFault(const TFault& Fault) { ArmFault(Fault); }
  ~ScopedFault() { ClearFaults(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace sys
