// What the hooks ask of the armed faults (FaultSeam.cpp keeps them).
#pragma once

#include <Brimsels/platform/testing/FaultSeam.h>

namespace Brimsels {

namespace sys {

// The armed faults' answer for one call: fail with Code, or (Fail false) move
// ShortBy fewer bytes; AtOnce as the fault's. Hit: an armed fault met the call.
struct TVerdict {
  bool Hit = false;
  bool Fail = false;
  DWORD Code = 0;
  int64_t ShortBy = 0;
  bool AtOnce = false;
};

// Counts one call of Call and applies the armed faults to it.
TVerdict Intercept(Op Call);

// Whether CompleteOverlappedAtOnce is on.
bool OverlappedCompletesAtOnce();

}  // namespace sys

}  // namespace Brimsels
