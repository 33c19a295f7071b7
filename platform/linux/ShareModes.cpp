// The share modes on OFD locks.
//
// An open is in some of four states (has read, has write, denies read, denies
// write). Each set of states owns a range of bytes far past the data of any
// file, and an open marks the range of its own set, once: with a read lock on
// the range's first byte when its descriptor can read, and otherwise (a
// write-only descriptor, which Linux lets take write locks only) with a write
// lock on a free byte of the rest of the range, one open per byte. One lock
// per open, rather than one per state, is what makes the open of a file that
// nobody else holds cheap: a mark and a look. A look with F_OFD_GETLK over a
// range finds a mark of another open there, if there is one, and never one of
// the open itself. One look over all the ranges first tells whether any other
// open holds the file at all.
//
// A state's opposite swaps "has" and "denies": an open conflicts with another
// exactly when it is in a state whose opposite the other is in.
//
// An open first marks and looks without any guard: when it finds no other
// open at all it is let in. One that finds another open drops its marks and
// decides under a guard byte before the ranges, waited for (by polling, for a
// bounded time) so that no open can slip between another's look and its
// marks. A
// descriptor with write access takes the guard alone. A read-only one can take
// only a read lock, so read-only opens share the guard: each marks before it
// looks, so of two that race at least one sees the other; one that saw a
// conflict while another open was in there too tries again after a random
// pause instead of refusing, so that two racers are not both turned away.
//
// Another program's POSIX lock (fcntl F_SETLK, lockf, flock emulated over
// fcntl) over these offsets, a whole-file lock say, is no share mode: it
// keeps nobody from opening a file on Windows or on Linux. An open that meets
// one, on the guard, a mark or a look, drops what it marked and goes ahead
// without the check, as on a file system without these locks; it never waits
// for the other program. So does an open that finds the guard held by some
// open file description lock for seconds, which no share decision takes.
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

// The states as bits of a set.
enum TState : unsigned { HasRead = 1, HasWrite = 2, DeniesRead = 4, DeniesWrite = 8, SetCount = 16 };

// The opposites of every state of Set.
constexpr unsigned Opposites(unsigned Set) { return ((Set & 3u) << 2) | (Set >> 2); }

// The top 16 MiB of the offsets a lock can name: no file's data reaches them.
constexpr off_t kGuard = 0x7FFF'FFFF'FF00'0000;
constexpr off_t kSlots = 1 << 16;  // bytes of one set's range
constexpr off_t SetStart(unsigned Set) { return kGuard + kSlots * static_cast<off_t>(Set + 1); }
constexpr off_t kEnd = SetStart(SetCount);
static_assert(kEnd - kGuard < off_t{16} << 20, "the ranges stay within the top 16 MiB of the offsets");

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

// Who holds a lock that keeps Fd from a write lock on the range. F_OFD_GETLK
// names a process (l_pid > 0) for a classic POSIX lock, which no open of ours
// ever takes, and -1 for an open file description lock.
enum class THolder { Nobody, Open, Foreign, Error };

// *At, when given, gets where a lock that was found begins.
THolder HolderOf(int Fd, off_t Start, off_t Length, off_t* At = nullptr) {
  struct flock L {};
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  L.l_start = Start;
  L.l_len = Length;
  if (RetryOnEintr([&] { return sys::FcntlLock(Fd, F_OFD_GETLK, &L); }) != 0) return THolder::Error;
  if (L.l_type == F_UNLCK) return THolder::Nobody;
  if (At != nullptr) *At = L.l_start;
  return L.l_pid > 0 ? THolder::Foreign : THolder::Open;
}

// 1 when another open holds a lock on the range, 0 when none does, 2 when a
// lock of another program (no open of ours) lies on it, -1 on error.
int HeldByOther(int Fd, off_t Start, off_t Length) {
  switch (HolderOf(Fd, Start, Length)) {
    case THolder::Nobody: return 0;
    case THolder::Open: return 1;
    case THolder::Foreign: return 2;
    case THolder::Error: return -1;
  }
  return -1;
}

// Whether another open is in a set with a state of Against, looking over the
// sets from First up to (not including) Last: 1 when one is, 0 when none is,
// 2 when a lock of another program lies on the ranges, -1 on error. A look
// finds one mark of another open, if any; when its set has none of those
// states, the sets on either side of it are looked at in turn. Beside one
// other open that shares with it, an open so takes three looks.
int HeldAgainst(int Fd, unsigned Against, unsigned First, unsigned Last) {
  if (First >= Last) return 0;
  off_t At = 0;
  switch (HolderOf(Fd, SetStart(First), SetStart(Last) - SetStart(First), &At)) {
    case THolder::Nobody: return 0;
    case THolder::Foreign: return 2;
    case THolder::Error: return -1;
    case THolder::Open: break;
  }
  // A lock that begins before the range reaches into its first set.
  const unsigned Set = At < SetStart(First) ? First : static_cast<unsigned>((At - kGuard) / kSlots - 1);
  if (Set >= Last || (Set & Against) != 0) return 1;
  const int Before = HeldAgainst(Fd, Against, First, Set);
  return Before != 0 ? Before : HeldAgainst(Fd, Against, Set + 1, Last);
}

// 0 when marked, 2 when a lock of another program is in the way, -1 on error.
int Mark(int Fd, unsigned Set, bool CanRead) {
  if (CanRead) {
    if (Lock(Fd, F_OFD_SETLK, F_RDLCK, SetStart(Set), 1) == 0) return 0;
    // No open of ours write-locks a range's first byte.
    return errno == EAGAIN || errno == EACCES ? 2 : -1;
  }
  for (off_t Slot = 1; Slot < kSlots; ++Slot) {
    const off_t At = SetStart(Set) + Slot;
    if (Lock(Fd, F_OFD_SETLK, F_WRLCK, At, 1) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return -1;
    // The byte is another open's, or under another program's lock, which
    // would cover every byte after it as well.
    const THolder Holder = HolderOf(Fd, At, 1);
    if (Holder == THolder::Foreign) return 2;
    if (Holder == THolder::Error) return -1;
  }
  errno = EMFILE;  // every slot taken: more write-only opens of one file than anybody makes
  return -1;
}

// A write-only mark on the first place of the set's range only: 0 when
// marked, 1 when another open holds it, 2 when a lock of another program is
// in the way, -1 on error.
int MarkFirstSlot(int Fd, unsigned Set) {
  const off_t At = SetStart(Set) + 1;
  if (Lock(Fd, F_OFD_SETLK, F_WRLCK, At, 1) == 0) return 0;
  if (errno != EAGAIN && errno != EACCES) return -1;
  switch (HolderOf(Fd, At, 1)) {
    case THolder::Open: return 1;
    case THolder::Foreign: return 2;
    case THolder::Nobody: return 1;  // let go meanwhile: another open all the same
    case THolder::Error: return -1;
  }
  return -1;
}

// Without these locks (some network and user-space file systems) a file is
// opened without sharing checks rather than not at all.
bool Unsupported(int Err) { return Err == ENOLCK || Err == EOPNOTSUPP || Err == EINVAL; }

struct TOpen {
  bool Reads, Writes;
  unsigned Set;  // its states
};

// Taken, Refused, Raced: the share decision was made. Unchecked: the file is
// opened without it, because the file system has no such locks or another
// program's POSIX lock lies on the ranges. Failed: a lock call failed.
enum class TVerdict { Taken, Refused, Raced, Unchecked, Failed };

// How long an open waits for the guard while other opens hold it. Each holds
// it for a few lock calls; one held this long is not a share decision.
constexpr std::chrono::seconds kGuardPatience{2};

void PauseBeforeTry(int Try);

// Takes the guard, or finds that it cannot be had: 0 when held, 2 when
// another program's lock covers it (or it is held past all patience), -1 on
// error. The wait is a poll rather than F_OFD_SETLKW, which would wait as long
// as another program pleases to keep a lock over the whole file.
int TakeGuard(int Fd, short Type) {
  const auto Deadline = std::chrono::steady_clock::now() + kGuardPatience;
  for (int Try = 1;; ++Try) {
    if (Lock(Fd, F_OFD_SETLK, Type, kGuard, 1) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return -1;
    const THolder Holder = HolderOf(Fd, kGuard, 1);
    if (Holder == THolder::Foreign) return 2;
    if (Holder == THolder::Error) return -1;
    if (std::chrono::steady_clock::now() >= Deadline) return 2;
    if (Holder == THolder::Open) PauseBeforeTry(Try);
  }
}

// One look-and-mark under the guard. On any outcome but Taken the open holds
// no lock afterwards; Failed and Unchecked leave the cause in errno.
TVerdict Decide(int Fd, const TOpen& O) {
  const int Guard = TakeGuard(Fd, O.Writes ? F_WRLCK : F_RDLCK);
  if (Guard == 2) return TVerdict::Unchecked;
  if (Guard != 0) return Unsupported(errno) ? TVerdict::Unchecked : TVerdict::Failed;
  bool Conflict = false;
  const int Marked = Mark(Fd, O.Set, O.Reads);
  bool Ok = Marked == 0;
  bool Foreign = Marked == 2;
  // Most files have no other open at all: the first look over every set
  // finds that, and only a file that has one is looked at further.
  if (Ok) {
    const int Held = HeldAgainst(Fd, Opposites(O.Set), 0, SetCount);
    Ok = Held == 0 || Held == 1;
    Foreign = Held == 2;
    Conflict = Held == 1;
  }
  // A guard or a mark that cannot be let go fails the open, whose descriptor
  // is then closed with every lock on it: a guard left held would keep every
  // later open of the file waiting.
  if (Ok && !Conflict) return Unlock(Fd, kGuard, 1) == 0 ? TVerdict::Taken : TVerdict::Failed;
  const int Err = errno;
  // The marks go before the guard, so that an open seen marking is still in
  // the guard, or has been let in.
  if (Unlock(Fd, SetStart(0), kEnd - SetStart(0)) != 0) return TVerdict::Failed;
  const bool Raced = Ok && !O.Writes && HeldByOther(Fd, kGuard, 1) == 1;
  if (Unlock(Fd, kGuard, 1) != 0) return TVerdict::Failed;
  if (Foreign) return TVerdict::Unchecked;
  if (!Ok) {
    errno = Err;
    return Unsupported(Err) ? TVerdict::Unchecked : TVerdict::Failed;
  }
  return Raced ? TVerdict::Raced : TVerdict::Refused;
}

// The first try, without the guard, for a file no other open holds (most
// files): the marks, then one look over every state. Every open marks before
// it looks, guarded or not, so of two that race at least one sees the other;
// whoever sees another open drops its marks and decides under the guard
// instead (Crowded), where the racers are put in order. A lock of another
// program, a file system without these locks and a failed call end as they
// do under the guard.
enum class TAlone { Taken, Unchecked, Failed, Crowded };

TAlone DecideAlone(int Fd, const TOpen& O) {
  // Only the first place of a write-only mark: one taken means another open,
  // which the guarded decision deals with.
  const int Marked = O.Reads ? Mark(Fd, O.Set, true) : MarkFirstSlot(Fd, O.Set);
  const bool Ok = Marked == 0;
  const bool Foreign = Marked == 2;
  const bool Seen = Marked == 1;  // the place to mark is another open's
  const int Anyone = Ok ? HeldByOther(Fd, SetStart(0), kEnd - SetStart(0)) : Seen ? 1 : 0;
  if (Ok && Anyone == 0) return TAlone::Taken;
  const int Err = errno;
  if (Unlock(Fd, SetStart(0), kEnd - SetStart(0)) != 0) return TAlone::Failed;
  if (Foreign || Anyone == 2) return TAlone::Unchecked;
  if (Seen) return TAlone::Crowded;
  if (!Ok || Anyone < 0) {
    errno = Err;
    return Unsupported(Err) ? TAlone::Unchecked : TAlone::Failed;
  }
  return TAlone::Crowded;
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

DWORD TakeShare(int Fd, DWORD Access, DWORD ShareMode, bool* Checked) {
  bool Unused = false;
  bool& Decided = Checked != nullptr ? *Checked : Unused;
  Decided = false;
  TOpen O{};
  O.Reads = (Access & (GENERIC_READ | FILE_READ_DATA)) != 0;
  O.Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  if (!O.Reads && !O.Writes) return ERROR_SUCCESS;
  O.Set = (O.Reads ? HasRead : 0u) | (O.Writes ? HasWrite : 0u) |
          ((ShareMode & FILE_SHARE_READ) == 0 ? DeniesRead : 0u) | ((ShareMode & FILE_SHARE_WRITE) == 0 ? DeniesWrite : 0u);
  switch (DecideAlone(Fd, O)) {
    case TAlone::Taken: Decided = true; return ERROR_SUCCESS;
    case TAlone::Unchecked: return ERROR_SUCCESS;
    case TAlone::Failed: return ErrnoToWin32(errno);
    case TAlone::Crowded: break;
  }
  for (int Try = 1;; ++Try) {
    switch (Decide(Fd, O)) {
      case TVerdict::Taken: Decided = true; return ERROR_SUCCESS;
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
