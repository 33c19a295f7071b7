// The fault seam: where a test reaches between the product and the operating
// system to count calls, fail the Nth one or shorten a transfer.
//
// - Linux: the back end's kernel seam (platform/linux/SysCalls.h). Every
//   system call of the back end goes through it, so the faults are errno
//   values on the Nth system call. The counting side of it is in the
//   test-only library brimsels_platform_testhooks (platform/testing/linux/); the
//   installed library's seam lets every call through.
// - Windows: the product calls the system's own Win32 functions, so the seam
//   sits in the executable's import table. The test-only library
//   brimsels_platform_testhooks (platform/testing/win32/) replaces the KERNEL32 entries
//   of the file calls with hooks, and the faults are Win32 error codes on the
//   Nth call of a function. Only handles that CreateFileA or CreateFileW
//   opened are counted or faulted (the C run time's console handles are not).
#pragma once

#include <cstdint>

#ifdef _WIN32

#include <Brimsels/platform/Win32.h>

namespace Brimsels::sys {

enum class Op : uint8_t {
  CreateFile,           // CreateFileA and CreateFileW: every call
  CloseHandle,          // the calls below: only on handles CreateFile opened
  ReadFile,
  WriteFile,
  GetOverlappedResult,
  SetFilePointer,
  GetFileSize,
  GetDiskFreeSpace,     // GetDiskFreeSpaceA: every call
  CancelIo,             // CancelIoEx: only on handles CreateFileA opened; a fault cancels nothing
                        // (Code 0: CancelIoEx says TRUE, as for a device that ignores the cancel)
  CreateEvent,          // CreateEventA: every call; a fault makes no event (null)
  FlushFileBuffers,     // only on handles CreateFile opened; a fault flushes nothing
  Count_
};

// One armed fault: the Nth call of Call from now (1 = the next one), and the
// Times - 1 calls after it, either fail with the Win32 error Code (nothing is
// done), or, when Code is 0, a ReadFile or WriteFile moves ShortBy fewer bytes
// than asked (the real transfer is made with the smaller count, so the count
// reported is true).
//
// A failing ReadFile or WriteFile with an OVERLAPPED record is still made for
// real and runs to its end; its wait (GetOverlappedResult) then reports FALSE
// with Code, so no memory of the request is in use once the failure is seen.
// With AtOnce the start itself is refused instead: FALSE with Code and nothing
// started, as Windows may answer a request (wine always answers
// ERROR_IO_PENDING). The record is then left as Windows documents it: the
// start set Internal to STATUS_PENDING and a failure given back at once
// writes nothing back, so HasOverlappedIoCompleted stays false; the record's
// event is reset and never set again. Every overlapped start the hooks give
// back FALSE with a code other than ERROR_IO_PENDING (a refusal of the real
// system's, an unbuffered transfer off the sector grid, a request that
// CompleteOverlappedAtOnce completed with a failure) leaves the record so. A
// failing wait blocks until its request has really completed, then reports
// FALSE with Code.
struct TFault {
  Op Call;
  int32_t Nth = 1;
  DWORD Code = 0;
  int64_t ShortBy = 0;
  int32_t Times = 1;
  bool AtOnce = false;
};

// On a handle opened with FILE_FLAG_NO_BUFFERING, every ReadFile and WriteFile
// whose memory address, byte count or file position (the record's, or the
// handle's file pointer without one) is not a multiple of the sector size is
// refused with ERROR_INVALID_PARAMETER before anything starts, as Windows
// refuses it and wine does not. The sector size is the one OverrideBytesPerSector
// set, else the one the file's volume reports. Always on.
//
// CreateFileA and CreateFileW refuse a name whose full name (a relative one's
// with the current folder) is MAX_PATH characters or more and that does not
// begin with \\?\, with ERROR_FILENAME_EXCED_RANGE, as Windows refuses it for a
// program without the long-path opt-in and wine does not. Always on.
//
// While on, every overlapped ReadFile and WriteFile on a handle CreateFileA
// opened completes before it returns, the other path Windows may take: the
// start returns TRUE with the count and the record complete, and a later wait
// reports the same outcome again; or FALSE with the request's own error (a
// read at the end of the file: ERROR_HANDLE_EOF, as Windows may give it at
// the start), the record left pending as for any refusal.
// Process-wide; off at start.
void CompleteOverlappedAtOnce(bool AtOnce);

// Turns CompleteOverlappedAtOnce on for the life of the object.
class ScopedCompleteAtOnce final {
 public:
  ScopedCompleteAtOnce() { CompleteOverlappedAtOnce(true); }
  ~ScopedCompleteAtOnce() { CompleteOverlappedAtOnce(false); }
  ScopedCompleteAtOnce(const ScopedCompleteAtOnce&) = delete;
  ScopedCompleteAtOnce& operator=(const ScopedCompleteAtOnce&) = delete;
};

}  // namespace Brimsels::sys

#else

namespace Brimsels::sys {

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
  Eventfd,
  Getcwd,
  SchedGetaffinity,  // which CPUs the process may run on
  UringSetup,   // io_uring_queue_init: making a thread's ring
  UringSubmit,  // io_uring_submit
  UringWait,    // io_uring_wait_cqe and io_uring_get_events: taking completions
  Fallocate,    // space reserved ahead of a writer's position
  FutexWait,    // a sleep of an I/O thread or of a caller waiting for it
  ThreadCreate, // pthread_create of an I/O thread
  Fsync,        // fsync: a directory's, once a created file's name is to be durable
  Readlink,     // readlink: the path of a descriptor, through /proc/self/fd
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

}  // namespace Brimsels::sys

#endif

namespace Brimsels {

namespace sys {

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

}  // namespace Brimsels
