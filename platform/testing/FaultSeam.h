// The test side of the Linux back end's kernel seam (platform/linux/SysCalls.h):
// every system call of the back end goes through it, so a test can fail the
// Nth call of an operation with a chosen errno (EINTR, ENOSPC, EIO...) or
// shorten the count it moves, and count the calls made.
#pragma once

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
  FcntlLock,  // fcntl's F_OFD_SETLK, F_OFD_SETLKW and F_OFD_GETLK
  Ftruncate,
  Fadvise,
  Fdatasync,
  Statvfs,
  Nanosleep,
  Count_
};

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
