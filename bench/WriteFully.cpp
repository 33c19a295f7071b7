/*
 * Loops over write(2), moving past each part taken, until nothing is left; a zero Size succeeds
 * without a call.
 */
#include "bench/WriteFully.h"

#include <errno.h>
#include <unistd.h>

bool WriteFully(int Fd, const void* Data, size_t Size) {
  const char* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t N = write(Fd, P, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<size_t>(N);
  }
  return true;
}
