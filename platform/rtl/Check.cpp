#include <Brimsels/platform/rtl/Check.h>

#include <cstdio>
#include <cstdlib>

namespace Brimsels {

void CheckFailed(const char* Condition, const char* File, int Line) noexcept {
  // Standard error is unbuffered: the line is out before the abort.
  std::fprintf(stderr, "%s:%d: Brimsels invariant broken: %s\n", File, Line, Condition);
  std::abort();
}

}  // namespace Brimsels
