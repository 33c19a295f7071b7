// Synchronous transfers through the kernel seam, shared by ReadFile/WriteFile
// without an OVERLAPPED record and by the fallback back end of the overlapped
// requests.
#pragma once

#include <cstdint>

#include <Brimsels/platform/Win32.h>

namespace Brimsels::Win32 {

// Moves up to Count bytes between Buf and Fd, at Offset, or at the file
// pointer when Offset is negative; a file that cannot seek (a pipe, a FIFO)
// is read and written at its current position whatever Offset is, as the
// io_uring back end does. EINTR is retried. A read makes one
// transfer and takes a short count as final (the end of the data). A write
// that comes back short without an error is continued for the rest, so a
// short write always ends with its real cause; a continuation that moves
// nothing is ERROR_WRITE_FAULT. Returns 0 or the Win32 code of the failure;
// *Done is the number of bytes moved either way.
DWORD SyncTransfer(int Fd, bool IsWrite, void* Buf, DWORD Count, int64_t Offset, DWORD* Done);

// The outcome an overlapped request records, as Windows gives it: a read that
// asked for bytes and met the end of the file (none moved) fails with
// ERROR_HANDLE_EOF; everything else keeps Code.
inline DWORD OverlappedOutcome(bool IsWrite, DWORD Asked, DWORD Done, DWORD Code) {
  return !IsWrite && Code == ERROR_SUCCESS && Asked > 0 && Done == 0 ? ERROR_HANDLE_EOF : Code;
}

}  // namespace Brimsels::Win32
