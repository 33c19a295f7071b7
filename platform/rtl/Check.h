// The invariant checks of the library and its platform layer. A comment that
// states an invariant is followed by BRIMSELS_CHECK(condition): in the Debug
// and sanitizer builds (CMake defines BRIMSELS_CHECKS=1 there) a false
// condition reports itself on standard error and aborts, so the suites that CI
// runs in those builds trip over a broken invariant where it breaks. Elsewhere
// the condition is never evaluated and costs nothing; it is still compiled, so
// a check cannot rot unseen in Release.
//
// A check never replaces a raised error: what a caller can get wrong is
// raised as always; a check states what the code itself guarantees.
#pragma once

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Reports the failed check Condition at File:Line and aborts. Defined in every
// build, so objects built with and without checks link together.
[[noreturn]] BRIMSELS_PLATFORM_API void CheckFailed(const char* Condition, const char* File, int Line) noexcept;

#if defined(BRIMSELS_CHECKS) && BRIMSELS_CHECKS
#define BRIMSELS_CHECK(Condition) \
  ((Condition) ? static_cast<void>(0) : ::Brimsels::CheckFailed(#Condition, __FILE__, __LINE__))
#else
#define BRIMSELS_CHECK(Condition) static_cast<void>(sizeof(!(Condition)))
#endif

}  // namespace Brimsels
