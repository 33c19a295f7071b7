// The share modes on OFD locks.
//
// Each state (has read, has write, denies read, denies write) owns a range of
// bytes far past the data of any file. An open marks a state with a read lock
// on the range's first byte when its descriptor can read, and otherwise (a
// write-only descriptor, which Linux lets take write locks only) with a write
// lock on a free byte of the rest of the range, one open per byte. A look with
// F_OFD_GETLK over the whole range finds every mark of any other open, and
// never one of the open itself.
//
// A state's opposite swaps "has" and "denies": an open conflicts with another
// exactly when it marks a state whose opposite the other marks.
//
// Looking and marking happen under a guard byte before the ranges, locked
// blocking, so that no open can slip between another's look and its marks. A
// descriptor with write access takes the guard alone. A read-only one can take
// only a read lock, so read-only opens share the guard: each marks before it
// looks, so of two that race at least one sees the other; one that saw a
// conflict while another open was in there too tries again after a random
// pause instead of refusing, so that two racers are not both turned away.
#include <Brimsels/platform/linux/ShareModes.h>

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels::Win32 {

namespace {

enum TState : int { HasRead, HasWrite, DeniesRead, DeniesWrite, StateCount };

constexpr TState Opposite(int State) { return static_cast<TState>(State ^ 2); }

// The top 16 MiB of the offsets a lock can name: no file's data reaches them.
constexpr off_t kGuard = 0x7FFF'FFFF'FF00'0000;
constexpr off_t kSlots = 1 << 16;  // bytes of one state's range
constexpr off_t StateStart(int State) { return kGuard + kSlots * (State + 1); }
constexpr off_t kEnd = StateStart(StateCount);

// Read-only racers try this often before they refuse after all.
constexpr int kMaxTries = 16;

int Lock(int Fd, int Command, short Type, off_t Start, off_t Length, short* Found = nullptr) {
  struct flock L {};
  L.l_type = Type;
  L.l_whence = SEEK_SET;
  L.l_start = Start;
  L.l_len = Length;
  L.l_pid = 0;  // OFD locks take no process
  const int Result = RetryOnEintr([&] { return sys::FcntlLock(Fd, Command, &L); });
  if (Result == 0 && Found != nullptr) *Found = L.l_type;
  return Result;
}

int Unlock(int Fd, off_t Start, off_t Length) { return Lock(Fd, F_OFD_SETLK, F_UNLCK, Start, Length); }

// 1 when another open holds a lock on the range, 0 when none does, -1 on error.
int HeldByOther(int Fd, off_t Start, off_t Length) {
  short Found = F_UNLCK;
  if (Lock(Fd, F_OFD_GETLK, F_WRLCK, Start, Length, &Found) != 0) return -1;
  return Found != F_UNLCK ? 1 : 0;
}

int Mark(int Fd, int State, bool CanRead) {
  if (CanRead) return Lock(Fd, F_OFD_SETLK, F_RDLCK, StateStart(State), 1);
  for (off_t Slot = 1; Slot < kSlots; ++Slot) {
    if (Lock(Fd, F_OFD_SETLK, F_WRLCK, StateStart(State) + Slot, 1) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return -1;  // EAGAIN/EACCES: the byte is another open's
  }
  errno = EMFILE;  // every slot taken: more write-only opens of one file than anybody makes
  return -1;
}

// Without these locks (some network and user-space file systems) a file is
// opened without sharing checks rather than not at all.
bool Unsupported(int Err) { return Err == ENOLCK || Err == EOPNOTSUPP || Err == EINVAL; }

struct TOpen {
  bool Reads, Writes;
  bool Marks[StateCount];
};

enum class TVerdict { Taken, Refused, Raced, Unchecked, Failed };

// One look-and-mark under the guard. On any outcome but Taken the open holds
// no lock afterwards; Failed and Unchecked leave the cause in errno.
TVerdict Decide(int Fd, const TOpen& O) {
  if (Lock(Fd, F_OFD_SETLKW, O.Writes ? F_WRLCK : F_RDLCK, kGuard, 1) != 0)
    return Unsupported(errno) ? TVerdict::Unchecked : TVerdict::Failed;
  bool Ok = true;
  bool Conflict = false;
  for (int S = 0; S < StateCount && Ok; ++S) {
    if (O.Marks[S]) Ok = Mark(Fd, S, O.Reads) == 0;
  }
  for (int S = 0; S < StateCount && Ok && !Conflict; ++S) {
    if (!O.Marks[S]) continue;
    const int Held = HeldByOther(Fd, StateStart(Opposite(S)), kSlots);
    Ok = Held >= 0;
    Conflict = Held > 0;
  }
  // A guard or a mark that cannot be let go fails the open, whose descriptor
  // is then closed with every lock on it: a guard left held would keep every
  // later open of the file waiting.
  if (Ok && !Conflict) return Unlock(Fd, kGuard, 1) == 0 ? TVerdict::Taken : TVerdict::Failed;
  const int Err = errno;
  // The marks go before the guard, so that an open seen marking is still in
  // the guard, or has been let in.
  if (Unlock(Fd, StateStart(0), kEnd - StateStart(0)) != 0) return TVerdict::Failed;
  const bool Raced = Ok && !O.Writes && HeldByOther(Fd, kGuard, 1) > 0;
  if (Unlock(Fd, kGuard, 1) != 0) return TVerdict::Failed;
  if (!Ok) {
    errno = Err;
    return Unsupported(Err) ? TVerdict::Unchecked : TVerdict::Failed;
  }
  return Raced ? TVerdict::Raced : TVerdict::Refused;
}

// A random pause that grows with the tries, so that two racers fall apart.
void PauseBeforeTry(int Try) {
  thread_local uint64_t Seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<uintptr_t>(&Seed);
  Seed ^= Seed << 13;
  Seed ^= Seed >> 7;
  Seed ^= Seed << 17;
  const uint64_t Ceiling = uint64_t{20'000} << std::min(Try, 6);  // nanoseconds
  const timespec Pause{0, static_cast<long>(Seed % Ceiling)};
  sys::Nanosleep(&Pause);
}

}  // namespace

DWORD TakeShare(int Fd, DWORD Access, DWORD ShareMode) {
  TOpen O{};
  O.Reads = (Access & GENERIC_READ) != 0;
  O.Writes = (Access & GENERIC_WRITE) != 0;
  if (!O.Reads && !O.Writes) return ERROR_SUCCESS;
  O.Marks[HasRead] = O.Reads;
  O.Marks[HasWrite] = O.Writes;
  O.Marks[DeniesRead] = (ShareMode & FILE_SHARE_READ) == 0;
  O.Marks[DeniesWrite] = (ShareMode & FILE_SHARE_WRITE) == 0;
  for (int Try = 1;; ++Try) {
    switch (Decide(Fd, O)) {
      case TVerdict::Taken:
      case TVerdict::Unchecked: return ERROR_SUCCESS;
      case TVerdict::Refused: return ERROR_SHARING_VIOLATION;
      case TVerdict::Failed: return ErrnoToWin32(errno);
      case TVerdict::Raced:
        if (Try == kMaxTries) return ERROR_SHARING_VIOLATION;
        PauseBeforeTry(Try);
        break;
    }
  }
}

void ReleaseShare(int Fd) { Unlock(Fd, kGuard, kEnd - kGuard); }

}  // namespace Brimsels::Win32
