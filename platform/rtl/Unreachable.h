// Tells the optimiser that a path is never taken, so that it may drop the
// test that leads there. C++23's std::unreachable where the library has it,
// the compiler's own form elsewhere. Reaching it is undefined behaviour.
#pragma once

#include <utility>

namespace Brimsels {

[[noreturn]] inline void Unreachable() {
#if defined(__cpp_lib_unreachable)
  std::unreachable();
#elif defined(_MSC_VER) && !defined(__clang__)
  __assume(false);
#else
  __builtin_unreachable();
#endif
}

}  // namespace Brimsels
