// The faults of the library tests in terms that both platforms have: which
// call carries a transfer, what a failure is caused by, and how an overlapped
// request that fails comes back. The Linux seam fails a system call with an
// errno, which the back end turns into a Win32 code; the Windows seam fails
// the Win32 call itself with a code. A test names the call and the cause and
// gets its platform's fault, and the code the library must then raise.
#pragma once

#include <cerrno>
#include <cstdint>
#include <vector>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/testing/FaultSeam.h>

using namespace Brimsels::Win32;
namespace sys = Brimsels::sys;

namespace seam {

// What a failure is caused by.
enum class TCause : uint8_t {
  DiskFull,
  QuotaExceeded,
  FileTooLarge,
  IoError,
  OutOfMemory,
  TooManyFiles,
  AccessDenied,
  ReadOnly,
};

struct TCauseInfo {
  const char* Name;
#ifdef _WIN32
  DWORD Injected;  // the code the hooked call fails with
#else
  int Injected;    // the errno the system call fails with
#endif
  DWORD Raised;    // the code of the EOSError the library raises for it
};

#ifdef _WIN32
// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;
#endif

inline TCauseInfo Info(TCause Cause) {
  switch (Cause) {
#ifdef _WIN32
    case TCause::DiskFull: return {"disk full", ERROR_DISK_FULL, ERROR_DISK_FULL};
    case TCause::QuotaExceeded: return {"quota exceeded", kDiskQuotaExceeded, kDiskQuotaExceeded};
    case TCause::FileTooLarge: return {"file too large", ERROR_FILE_TOO_LARGE, ERROR_FILE_TOO_LARGE};
    case TCause::IoError: return {"I/O error", ERROR_IO_DEVICE, ERROR_IO_DEVICE};
    case TCause::OutOfMemory: return {"no memory", ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY};
    case TCause::TooManyFiles:
      return {"too many open files", ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES};
    case TCause::AccessDenied: return {"access denied", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED};
    case TCause::ReadOnly: return {"read-only medium", ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT};
#else
    case TCause::DiskFull: return {"disk full", ENOSPC, ERROR_DISK_FULL};
    case TCause::QuotaExceeded: return {"quota exceeded", EDQUOT, ERROR_DISK_QUOTA_EXCEEDED};
    case TCause::FileTooLarge: return {"file too large", EFBIG, ERROR_FILE_TOO_LARGE};
    case TCause::IoError: return {"I/O error", EIO, ERROR_IO_DEVICE};
    case TCause::OutOfMemory: return {"no memory", ENOMEM, ERROR_NOT_ENOUGH_MEMORY};
    case TCause::TooManyFiles: return {"too many open files", EMFILE, ERROR_TOO_MANY_OPEN_FILES};
    case TCause::AccessDenied: return {"access denied", EACCES, ERROR_ACCESS_DENIED};
    case TCause::ReadOnly: return {"read-only file system", EROFS, ERROR_WRITE_PROTECT};
#endif
  }
  return {"?", 0, 0};
}

inline DWORD Raised(TCause Cause) { return Info(Cause).Raised; }

// The call that carries a transfer. Linux: the synchronous mode reads and
// writes at the file pointer (read, write), the worker at its own position
// (pread, pwrite, and every request given to io_uring). Windows: ReadFile and
// WriteFile in either mode.
inline sys::Op WriteCall(bool Async) {
#ifdef _WIN32
  static_cast<void>(Async);
  return sys::Op::WriteFile;
#else
  return Async ? sys::Op::Pwrite : sys::Op::Write;
#endif
}

inline sys::Op ReadCall(bool Async) {
#ifdef _WIN32
  static_cast<void>(Async);
  return sys::Op::ReadFile;
#else
  return Async ? sys::Op::Pread : sys::Op::Read;
#endif
}

inline sys::Op OpenCall() {
#ifdef _WIN32
  return sys::Op::CreateFile;
#else
  return sys::Op::Open;
#endif
}

// The call that closes a handle, and which of those calls in a file object's
// Done closes the file: the first, since the worker's event holds no
// descriptor on Linux and the Windows seam counts file handles only.
inline sys::Op CloseCall() {
#ifdef _WIN32
  return sys::Op::CloseHandle;
#else
  return sys::Op::Close;
#endif
}

inline int32_t FileCloseInDone(bool Async) {
  static_cast<void>(Async);
  return 1;  // the worker's event is no descriptor to close
}

// The query behind GetDiskFreeSpaceA.
inline sys::Op SectorQueryCall() {
#ifdef _WIN32
  return sys::Op::GetDiskFreeSpace;
#else
  return sys::Op::Statvfs;
#endif
}

// How a failed overlapped request comes back. Linux: from its wait, the
// request never made. Windows: from its wait after the request has run to
// its end (so its bytes may well be in the file), or, as Windows may also
// answer, refused at once by its start with nothing done and the request
// record untouched.
enum class TFailWhen : uint8_t { ByTheWait, AtOnce };

inline const char* WhenName(TFailWhen When) {
  return When == TFailWhen::AtOnce ? "refused at once" : "failed by the wait";
}

// The ways of a mode on this platform; a synchronous call has only one.
inline std::vector<TFailWhen> FailWhens(bool Async) {
#ifdef _WIN32
  if (Async) return {TFailWhen::ByTheWait, TFailWhen::AtOnce};
#else
  static_cast<void>(Async);
#endif
  return {TFailWhen::ByTheWait};
}

// Whether a transfer that the seam failed has been made all the same.
inline bool FailedTransferWasMade(bool Async, TFailWhen When) {
#ifdef _WIN32
  return Async && When == TFailWhen::ByTheWait;
#else
  static_cast<void>(Async);
  static_cast<void>(When);
  return false;
#endif
}

// The Nth call of Call from now, and the Times - 1 after it, fail for Cause.
inline sys::TFault Fail(sys::Op Call, int32_t Nth, TCause Cause, int32_t Times = 1,
                        TFailWhen When = TFailWhen::ByTheWait) {
#ifdef _WIN32
  return sys::TFault{Call, Nth, Info(Cause).Injected, 0, Times, When == TFailWhen::AtOnce};
#else
  static_cast<void>(When);
  return sys::TFault{Call, Nth, Info(Cause).Injected, 0, Times};
#endif
}

// The Nth call of Call from now moves ShortBy bytes fewer than it was asked.
inline sys::TFault Shorten(sys::Op Call, int32_t Nth, int64_t ShortBy, int32_t Times = 1) {
#ifdef _WIN32
  return sys::TFault{Call, Nth, 0, ShortBy, Times, false};
#else
  return sys::TFault{Call, Nth, 0, ShortBy, Times};
#endif
}

// A write cut short by ShortBy bytes with Cause behind it, armed on the Nth
// write from now, and Times failures for Cause from the next write on.
// Linux: the back end goes on with the rest of a short write, and that next
// write fails, so the failure raised is Cause's. Windows: a short count is
// the whole answer of WriteFile, given with no cause, so the library raises
// ERROR_WRITE_FAULT; the next write (a retry) fails for Cause.
inline void ArmShortThenFailing(bool Async, int32_t Nth, int64_t ShortBy, TCause Cause, int32_t Times,
                                TFailWhen When = TFailWhen::ByTheWait) {
  sys::ArmFault(Shorten(WriteCall(Async), Nth, ShortBy));
  sys::ArmFault(Fail(WriteCall(Async), Nth + 1, Cause, Times, When));
}

// A write cut short once, armed on the Nth write from now, whose retry the
// system then takes whole. Linux: the back end goes on with the rest of a
// short write, and that one next write fails for an I/O error. Windows: the
// short count is the whole failure.
inline void ArmCutShortOnce(bool Async, int32_t Nth, int64_t ShortBy) {
  sys::ArmFault(Shorten(WriteCall(Async), Nth, ShortBy));
#ifndef _WIN32
  sys::ArmFault(Fail(WriteCall(Async), Nth + 1, TCause::IoError, 1));
#endif
}

inline DWORD RaisedForCutShortOnce() {
#ifdef _WIN32
  return ERROR_WRITE_FAULT;
#else
  return Raised(TCause::IoError);
#endif
}

inline DWORD RaisedForShortThenFailing(TCause Cause) {
#ifdef _WIN32
  static_cast<void>(Cause);
  return ERROR_WRITE_FAULT;
#else
  return Raised(Cause);
#endif
}

}  // namespace seam
