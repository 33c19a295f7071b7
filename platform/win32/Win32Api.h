// The Windows back end's Win32 API: the operating system's own, from
// <windows.h>. Nothing here stands in for a Win32 call.
#pragma once

// The lean <windows.h> without its min and max macros, unless the program
// included it before; the two switches are the program's own again after.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#define BRIMSELS_SET_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#define BRIMSELS_SET_NOMINMAX
#endif
#include <windows.h>
#ifdef BRIMSELS_SET_LEAN_AND_MEAN
#undef WIN32_LEAN_AND_MEAN
#undef BRIMSELS_SET_LEAN_AND_MEAN
#endif
#ifdef BRIMSELS_SET_NOMINMAX
#undef NOMINMAX
#undef BRIMSELS_SET_NOMINMAX
#endif

#include <cstdint>

// On Linux the stand-in's Win32 names sit in Brimsels::Win32; here they are
// the system's own, at global scope, and the namespace is empty, so that a
// program's `using namespace Brimsels::Win32;` reads the same on both.
namespace Brimsels::Win32 {}

namespace Brimsels {

// The handle as the signed 32-bit number that tells "no file" (below 0).
// Handle values fit in 32 bits on every Windows, so the low half is the value.
inline int32_t HandleValue(HANDLE Handle) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(Handle));
}

}  // namespace Brimsels
