#include <Brimsels/platform/linux/Win32Misc.h>

#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels::Win32 {

namespace {

// Nobody signals or waits on an event here (completions are taken by
// GetOverlappedResult), so an event needs no descriptor: it is a number that
// CloseHandle knows, which spares a program that opens file after file two
// system calls per file. The numbers lie past the largest descriptor Linux
// can give (its limit on open files stays below 0x7FFFFFC0), so no file
// call ever takes one for a file; fstat and the like fail on them with
// EBADF, as on a closed handle. Bit I of GEventsInUse: event
// kFirstEvent + I is open. Taken and given back without a lock, so a fork
// is no hazard. Past 64 at once, an event is an eventfd as before.
constexpr int kFirstEvent = 0x7FFFFFC0;
constexpr int kEvents = 64;
std::atomic<uint64_t> GEventsInUse{0};

}  // namespace

bool CloseDescriptorlessEvent(HANDLE Handle, bool* Closed) {
  if (Handle < kFirstEvent || Handle - kFirstEvent >= kEvents) return false;
  const uint64_t Bit = uint64_t{1} << (Handle - kFirstEvent);
  *Closed = (GEventsInUse.fetch_and(~Bit, std::memory_order_relaxed) & Bit) != 0;
  return true;
}

HANDLE CreateEventA(void*, BOOL, BOOL, const char*) {
  // The seam meets an event without a descriptor as the call it stands in for.
  int Err = 0;
  if (!sys::AdmitCall(sys::Op::Eventfd, &Err)) {
    SetLastError(ErrnoToWin32(Err));
    return INVALID_HANDLE_VALUE;
  }
  uint64_t InUse = GEventsInUse.load(std::memory_order_relaxed);
  while (InUse != ~uint64_t{0}) {
    const int Free = __builtin_ctzll(~InUse);
    if (GEventsInUse.compare_exchange_weak(InUse, InUse | (uint64_t{1} << Free), std::memory_order_relaxed))
      return kFirstEvent + Free;
  }
  sys::PassNextCall(sys::Op::Eventfd);  // asked above
  const int Fd = sys::Eventfd(0, EFD_CLOEXEC);
  if (Fd < 0) {
    SetLastError(ErrnoToWin32(errno));
    // Not 0, the Windows failure value: here 0 is standard input, which the
    // CloseHandle of an unchecked result would close.
    return INVALID_HANDLE_VALUE;
  }
  ForgetHandle(Fd);  // the number may still carry what a closed file left
  return Fd;
}

DWORD GetTickCount() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  const uint64_t Ms = static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(Ms);  // wraps at 32 bits
}

BOOL CharToOemBuffA(const char* lpszSrc, char* lpszDst, DWORD cchDstLength) {
  if (lpszSrc == nullptr || lpszDst == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpszSrc != lpszDst) std::memmove(lpszDst, lpszSrc, cchDstLength);
  return TRUE;
}

}  // namespace Brimsels::Win32
