#include <Brimsels/platform/linux/Preallocate.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/HandleTable.h>

namespace Brimsels::Win32 {

namespace {

constexpr int32_t kTracked = 4096;  // descriptors beyond are never reserved for
// A file written in a few requests gains nothing: the reservation and the
// cut at close cost more than they save (measured: 64 KiB and 1 MiB files
// were written a quarter slower with them, 16 MiB files 15 % faster).
constexpr uint64_t kFirstReserveAfter = uint64_t{4} << 20;
constexpr uint64_t kMostAhead = uint64_t{64} << 20;

// Per descriptor: the end of the space reserved (0: none yet), or kRefused
// once a reservation failed. Touched, besides, means something may be
// allocated past the file's end, which the close must give back.
constexpr int64_t kRefused = -1;
std::atomic<int64_t> GReserved[kTracked];
std::atomic<bool> GTouched[kTracked];

}  // namespace

void ReserveAhead(int Fd, uint64_t Offset, uint64_t End) {
  if (Fd < 0 || Fd >= kTracked || End <= kFirstReserveAfter) return;
  const int64_t Reserved = GReserved[Fd].load(std::memory_order_relaxed);
  if (Reserved == kRefused || End <= static_cast<uint64_t>(Reserved)) return;
  if (Reserved == 0) {
    // The cut at the close takes the file back to the size it has then; with
    // another writer let in by the share mode, or beside a handle that
    // appends (whose file other programs append to as well, share modes or
    // not), bytes that writer has just appended could be cut off. Such a
    // handle reserves nothing, and so its close cuts nothing.
    if (HandleSharesWrites(Fd) || HandleAppends(Fd) || HandleMode(Fd) == THandleMode::Unknown) {
      GReserved[Fd].store(kRefused, std::memory_order_relaxed);
      return;
    }
  }
  // As much again as the file holds so far, so that the reservations of a
  // file grow with it and stay few.
  const uint64_t Ahead = End < kMostAhead ? End : kMostAhead;
  const uint64_t Until = End + Ahead;
  GTouched[Fd].store(true, std::memory_order_relaxed);
  const int R = RetryOnEintr([&] {
    return sys::Fallocate(Fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Offset), static_cast<off_t>(Until - Offset));
  });
  GReserved[Fd].store(R == 0 ? static_cast<int64_t>(Until) : kRefused, std::memory_order_relaxed);
}

void ReleaseReserved(int Fd) {
  if (Fd < 0 || Fd >= kTracked) return;
  GReserved[Fd].store(0, std::memory_order_relaxed);
  if (!GTouched[Fd].exchange(false, std::memory_order_relaxed)) return;
  // A failure leaves the blocks reserved, which costs space, not data: the
  // size, and so every byte the file holds, is the writer's.
  struct stat St {};
  if (RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) != 0 || !S_ISREG(St.st_mode)) return;
  RetryOnEintr([&] { return sys::Ftruncate(Fd, St.st_size); });
}

void ForgetReserved(int Fd) {
  if (Fd < 0 || Fd >= kTracked) return;
  GReserved[Fd].store(0, std::memory_order_relaxed);
  GTouched[Fd].store(false, std::memory_order_relaxed);
}

}  // namespace Brimsels::Win32
