// The one seam between the Linux back end and the kernel. Every system call
// the back end makes goes through these wrappers, where a test program counts
// each call and applies the faults a test has armed (platform/testing/
// FaultSeam.h; the installed library lets them all through), but for
// three that cannot fail: io_uring_queue_exit (below), the futex wake of an
// I/O thread's hand-over (FutexWake), and GetTickCount's clock_gettime of the
// monotonic clock (the I/O threads' spins), which the vDSO answers without
// entering the kernel. The wrappers behave like the calls they wrap: -1 with
// errno set on failure, no retry of their own.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include <Brimsels/platform/testing/FaultSeam.h>

struct io_uring;
struct io_uring_cqe;

namespace Brimsels {

namespace sys {

int Open(const char* Path, int Flags, mode_t Mode);
int Close(int Fd);
ssize_t Read(int Fd, void* Buf, size_t Count);
ssize_t Write(int Fd, const void* Buf, size_t Count);
ssize_t Pread(int Fd, void* Buf, size_t Count, off_t Offset);
ssize_t Pwrite(int Fd, const void* Buf, size_t Count, off_t Offset);
off_t Lseek(int Fd, off_t Offset, int Whence);
int Fstat(int Fd, struct stat* St);
int FcntlLock(int Fd, int Command, struct flock* Lock);  // the record-lock commands of fcntl
int Ftruncate(int Fd, off_t Length);
int Fadvise(int Fd, off_t Offset, off_t Length, int Advice);  // returns the error number, as posix_fadvise
int Fdatasync(int Fd);
int Statvfs(const char* Path, struct statvfs* Buf);
int Nanosleep(const struct timespec* Duration);  // the rest of an interrupted pause is dropped
int Eventfd(unsigned Initial, int Flags);
char* Getcwd(char* Buf, size_t Size);  // nullptr with errno set on failure, as getcwd
int SchedGetaffinity(cpu_set_t* Set);   // of the calling thread
int Fallocate(int Fd, int Mode, off_t Offset, off_t Length);
int Fsync(int Fd);
ssize_t Readlink(const char* Path, char* Buf, size_t Size);

// Sleeps while *Word holds Expected (a private futex); returns at once when
// it does not, and may return early for no reason: callers test again.
int FutexWait(const uint32_t* Word, uint32_t Expected);
// Wakes one thread asleep on Word. Not faulted: a lost wake would leave its
// sleeper asleep for good, which no real kernel does.
void FutexWake(const uint32_t* Word);
// pthread_create with the calling thread's signals blocked in the new thread;
// returns 0 or the error number, as pthread_create.
int ThreadCreate(pthread_t* Thread, size_t StackSize, void* (*Start)(void*), void* Arg);

// liburing's calls that enter the kernel, in the io_uring build only. They
// return what liburing returns: -errno on failure, an injected one included.
// Two calls stay outside the seam: io_uring_queue_exit (it returns nothing
// and cannot be failed), and the completions that liburing finds in the
// shared ring without entering the kernel, which make no system call.
int UringQueueInit(unsigned Entries, io_uring* Ring, unsigned Flags);
int UringSubmit(io_uring* Ring);
int UringWaitCqe(io_uring* Ring, io_uring_cqe** Cqe);
int UringGetEvents(io_uring* Ring);

// How a transfer request that is about to be issued is changed by the armed
// faults: returns false with *Errno set when it must fail, or true with *Count
// possibly reduced. The io_uring back end calls it for every request it
// submits, so requests there honour the same faults as Pread and Pwrite.
bool FilterTransfer(Op Call, size_t* Count, int* Errno);

// Asks the seam about a call that the back end answers without making it
// (an event that needs no descriptor, for Eventfd): counted and failed like
// the call itself. False with *Errno set when it must fail.
bool AdmitCall(Op Call, int* Errno);

// Lets the calling thread's next call of Call through as one FilterTransfer
// has already counted and changed (no count, no fault), so that a request
// carried out by an I/O thread meets the faults in the order its caller
// started it. Cleared by that call, or by PassNextCall(Op::Count_).
void PassNextCall(Op Call);

}  // namespace sys

}  // namespace Brimsels
