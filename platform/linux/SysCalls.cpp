// The kernel seam: thin wrappers that ask the seam (platform/linux/Seam.h)
// before each call, so that a test program can count and fail them; in the
// installed library the seam lets every call through.
#include <Brimsels/platform/linux/SysCalls.h>

#include <linux/futex.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef BRIMSELS_HAVE_URING
#include <liburing.h>
#endif

#include <cerrno>

#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels {

namespace sys {
namespace {

// The call of its own thread that PassNextCall lets through unasked.
thread_local Op TPassed = Op::Count_;

// Asks the seam about one call, unless it is the one PassNextCall let through:
// that one was already asked at its request's start (FilterTransfer), on the
// thread that started it.
bool Admit(Op Call, size_t* Count, int* Errno) {
  if (TPassed == Call) {
    TPassed = Op::Count_;
    return true;
  }
  return Intercept(Call, Count, Errno);
}

}  // namespace

// The wrappers below: on an injected failure, -1 with errno set and nothing done.
#define BRIMSELS_SYS_INTERCEPT(CALL, COUNT)           \
  do {                                       \
    int Err_ = 0;                            \
    if (!Admit(CALL, COUNT, &Err_)) {    \
      errno = Err_;                          \
      return -1;                             \
    }                                        \
  } while (0)

int Open(const char* Path, int Flags, mode_t Mode) {
  BRIMSELS_SYS_INTERCEPT(Op::Open, nullptr);
  return ::open(Path, Flags, Mode);
}

int Close(int Fd) {
  BRIMSELS_SYS_INTERCEPT(Op::Close, nullptr);
  return ::close(Fd);
}

ssize_t Read(int Fd, void* Buf, size_t Count) {
  BRIMSELS_SYS_INTERCEPT(Op::Read, &Count);
  return ::read(Fd, Buf, Count);
}

ssize_t Write(int Fd, const void* Buf, size_t Count) {
  BRIMSELS_SYS_INTERCEPT(Op::Write, &Count);
  return ::write(Fd, Buf, Count);
}

ssize_t Pread(int Fd, void* Buf, size_t Count, off_t Offset) {
  BRIMSELS_SYS_INTERCEPT(Op::Pread, &Count);
  return ::pread(Fd, Buf, Count, Offset);
}

ssize_t Pwrite(int Fd, const void* Buf, size_t Count, off_t Offset) {
  BRIMSELS_SYS_INTERCEPT(Op::Pwrite, &Count);
  return ::pwrite(Fd, Buf, Count, Offset);
}

off_t Lseek(int Fd, off_t Offset, int Whence) {
  BRIMSELS_SYS_INTERCEPT(Op::Lseek, nullptr);
  return ::lseek(Fd, Offset, Whence);
}

int Fstat(int Fd, struct stat* St) {
  BRIMSELS_SYS_INTERCEPT(Op::Fstat, nullptr);
  return ::fstat(Fd, St);
}

int FcntlLock(int Fd, int Command, struct flock* Lock) {
  BRIMSELS_SYS_INTERCEPT(Op::FcntlLock, nullptr);
  return ::fcntl(Fd, Command, Lock);
}

int Ftruncate(int Fd, off_t Length) {
  BRIMSELS_SYS_INTERCEPT(Op::Ftruncate, nullptr);
  return ::ftruncate(Fd, Length);
}

int Fadvise(int Fd, off_t Offset, off_t Length, int Advice) {
  int Err = 0;
  if (!Admit(Op::Fadvise, nullptr, &Err)) return Err;
  return ::posix_fadvise(Fd, Offset, Length, Advice);
}

int Fdatasync(int Fd) {
  BRIMSELS_SYS_INTERCEPT(Op::Fdatasync, nullptr);
  return ::fdatasync(Fd);
}

int Statvfs(const char* Path, struct statvfs* Buf) {
  BRIMSELS_SYS_INTERCEPT(Op::Statvfs, nullptr);
  return ::statvfs(Path, Buf);
}

int Nanosleep(const struct timespec* Duration) {
  BRIMSELS_SYS_INTERCEPT(Op::Nanosleep, nullptr);
  return ::nanosleep(Duration, nullptr);
}

int Eventfd(unsigned Initial, int Flags) {
  BRIMSELS_SYS_INTERCEPT(Op::Eventfd, nullptr);
  return ::eventfd(Initial, Flags);
}

char* Getcwd(char* Buf, size_t Size) {
  int Err = 0;
  if (!Admit(Op::Getcwd, nullptr, &Err)) {
    errno = Err;
    return nullptr;
  }
  return ::getcwd(Buf, Size);
}

int SchedGetaffinity(cpu_set_t* Set) {
  BRIMSELS_SYS_INTERCEPT(Op::SchedGetaffinity, nullptr);
  return ::sched_getaffinity(0, sizeof(cpu_set_t), Set);
}

int Fsync(int Fd) {
  BRIMSELS_SYS_INTERCEPT(Op::Fsync, nullptr);
  return ::fsync(Fd);
}

ssize_t Readlink(const char* Path, char* Buf, size_t Size) {
  BRIMSELS_SYS_INTERCEPT(Op::Readlink, nullptr);
  return ::readlink(Path, Buf, Size);
}

int Fallocate(int Fd, int Mode, off_t Offset, off_t Length) {
  BRIMSELS_SYS_INTERCEPT(Op::Fallocate, nullptr);
  return ::fallocate(Fd, Mode, Offset, Length);
}

int FutexWait(const uint32_t* Word, uint32_t Expected) {
  BRIMSELS_SYS_INTERCEPT(Op::FutexWait, nullptr);
  return static_cast<int>(::syscall(SYS_futex, Word, FUTEX_WAIT_PRIVATE, Expected, nullptr, nullptr, 0));
}

void FutexWake(const uint32_t* Word) {
  ::syscall(SYS_futex, Word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

int ThreadCreate(pthread_t* Thread, size_t StackSize, void* (*Start)(void*), void* Arg) {
  int Err = 0;
  if (!Admit(Op::ThreadCreate, nullptr, &Err)) return Err;
  pthread_attr_t Attr;
  if (const int R = pthread_attr_init(&Attr); R != 0) return R;
  pthread_attr_setstacksize(&Attr, StackSize);
  // The new thread takes no signal: a handler then runs on a thread of the
  // program, and a transfer of the I/O thread is never interrupted by one.
  sigset_t All, Old;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Old);
  const int R = pthread_create(Thread, &Attr, Start, Arg);
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  pthread_attr_destroy(&Attr);
  return R;
}

#undef BRIMSELS_SYS_INTERCEPT

#ifdef BRIMSELS_HAVE_URING

// liburing's convention: -errno, errno itself untouched.
#define BRIMSELS_SYS_INTERCEPT_URING(CALL)                       \
  do {                                                  \
    int Err_ = 0;                                       \
    if (!Admit(CALL, nullptr, &Err_)) return -Err_; \
  } while (0)

int UringQueueInit(unsigned Entries, io_uring* Ring, unsigned Flags) {
  BRIMSELS_SYS_INTERCEPT_URING(Op::UringSetup);
  return io_uring_queue_init(Entries, Ring, Flags);
}

int UringSubmit(io_uring* Ring) {
  BRIMSELS_SYS_INTERCEPT_URING(Op::UringSubmit);
  return io_uring_submit(Ring);
}

int UringWaitCqe(io_uring* Ring, io_uring_cqe** Cqe) {
  BRIMSELS_SYS_INTERCEPT_URING(Op::UringWait);
  return io_uring_wait_cqe(Ring, Cqe);
}

int UringGetEvents(io_uring* Ring) {
  BRIMSELS_SYS_INTERCEPT_URING(Op::UringWait);
  return io_uring_get_events(Ring);
}

#undef BRIMSELS_SYS_INTERCEPT_URING

#endif

bool FilterTransfer(Op Call, size_t* Count, int* Errno) { return Admit(Call, Count, Errno); }

bool AdmitCall(Op Call, int* Errno) { return Admit(Call, nullptr, Errno); }

void PassNextCall(Op Call) { TPassed = Call; }

}  // namespace sys

}  // namespace Brimsels
