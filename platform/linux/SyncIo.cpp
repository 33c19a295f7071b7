#include <Brimsels/platform/linux/SyncIo.h>

#include <cerrno>

#include <Brimsels/platform/linux/SysCalls.h>

namespace Brimsels::Win32 {

DWORD SyncTransfer(int Fd, bool IsWrite, void* Buf, DWORD Count, int64_t Offset, DWORD* Done) {
  auto* Bytes = static_cast<uint8_t*>(Buf);
  DWORD Moved = 0;
  DWORD Code = ERROR_SUCCESS;
  bool Positioned = Offset >= 0;
  while (Moved < Count) {
    const size_t Want = Count - Moved;
    ssize_t N;
    if (Positioned) {
      const off_t At = static_cast<off_t>(Offset + Moved);
      N = IsWrite ? sys::Pwrite(Fd, Bytes + Moved, Want, At) : sys::Pread(Fd, Bytes + Moved, Want, At);
    } else {
      N = IsWrite ? sys::Write(Fd, Bytes + Moved, Want) : sys::Read(Fd, Bytes + Moved, Want);
    }
    if (N < 0) {
      if (errno == EINTR) continue;
      // A pipe, FIFO, socket or terminal has no position: it is read and
      // written where it stands, as io_uring does with such a file.
      if (errno == ESPIPE && Positioned) {
        Positioned = false;
        continue;
      }
      Code = ErrnoToWin32(errno);
      break;
    }
    Moved += static_cast<DWORD>(N);
    if (!IsWrite) break;
    if (N == 0) {
      Code = ERROR_WRITE_FAULT;
      break;
    }
  }
  *Done = Moved;
  return Code;
}

}  // namespace Brimsels::Win32
