/*
 * Reads a file to its end over one reused buffer and reports the time together with a verdict on
 * the byte count.
 */
#include "bench/ColdRead.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench/Clock.h"
#include <Brimsels/core/PageBlock.h>

// No larger or smaller block was faster here.
TJobOutcome ReadFileOnce(const char* Name, void* Buffer, int64_t Expected) {
  const int64_t T0 = NowNs();
  const int Fd = open(Name, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Timed(T0, false, 0, Errno("open"));
  int64_t Total = 0;
  bool Ok = true;
  for (;;) {
    const ssize_t N = read(Fd, Buffer, Brimsels::BlockSize);
    if (N < 0) {
      if (errno == EINTR) continue;
      Ok = false;
      break;
    }
    if (N == 0) break;
    Total += N;
  }
  // close may change errno, so the value from a failed read is kept across it and put back before
  // Errno builds the message.
  const int ReadErrno = errno;
  close(Fd);
  if (Ok && Total == Expected) return Timed(T0, true, Total, "");
  errno = ReadErrno;
  return Timed(T0, false, Total, Ok ? "read " + std::to_string(Total) + " bytes" : Errno("read"));
}
