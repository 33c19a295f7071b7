// Retries a system call that a signal interrupted.
#pragma once

#include <cerrno>

namespace Brimsels::Win32 {

// Calls Call until it returns something other than -1 with errno EINTR.
template <typename F>
auto RetryOnEintr(F Call) {
  for (;;) {
    auto Result = Call();
    if (Result != -1 || errno != EINTR) return Result;
  }
}

}  // namespace Brimsels::Win32
