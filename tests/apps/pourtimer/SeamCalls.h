// The calls the pourtimer tests count and fail, named for what they carry,
// with each platform's seam behind them. Linux: the streams read and write at
// the file pointer (read, write), the cached writer at its own position
// (pwrite, and every request given to io_uring), and a fault is an errno.
// Windows: ReadFile and WriteFile in either mode, and a fault is a Win32 code.
#pragma once

#include <cerrno>
#include <cstdint>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/testing/FaultSeam.h>

using namespace Brimsels::Win32;
namespace sys = Brimsels::sys;

namespace calls {

#ifdef _WIN32
constexpr sys::Op StreamRead = sys::Op::ReadFile;
constexpr sys::Op StreamWrite = sys::Op::WriteFile;
constexpr sys::Op BlockWrite = sys::Op::WriteFile;
using TCause = DWORD;
constexpr TCause DiskFull = ERROR_DISK_FULL;
constexpr TCause IoError = ERROR_IO_DEVICE;
#else
constexpr sys::Op StreamRead = sys::Op::Read;
constexpr sys::Op StreamWrite = sys::Op::Write;
constexpr sys::Op BlockWrite = sys::Op::Pwrite;
using TCause = int;
constexpr TCause DiskFull = ENOSPC;
constexpr TCause IoError = EIO;
#endif

// The Nth call of Call from now, and the Times - 1 after it, fail for Cause.
// A failed overlapped write is made all the same on Windows (only its wait
// reports the failure); its bytes are those of the content either way.
constexpr sys::TFault Fail(sys::Op Call, int32_t Nth, TCause Cause, int32_t Times = 1) {
  sys::TFault F{Call};
  F.Nth = Nth;
#ifdef _WIN32
  F.Code = Cause;
#else
  F.Errno = Cause;
#endif
  F.Times = Times;
  return F;
}

// The Nth call of Call from now moves ShortBy bytes fewer than it was asked.
constexpr sys::TFault Shorten(sys::Op Call, int32_t Nth, int64_t ShortBy) {
  sys::TFault F{Call};
  F.Nth = Nth;
  F.ShortBy = ShortBy;
  return F;
}

}  // namespace calls
