#include <Brimsels/platform/linux/Win32Misc.h>

#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/Win32Errors.h>

namespace Brimsels::Win32 {

HANDLE CreateEventA(void*, BOOL, BOOL, const char*) {
  // Nobody waits on an event here (completions are taken by
  // GetOverlappedResult), so a descriptor that CloseHandle releases will do.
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
