#include "bench/ParseFloor.h"

#include "apps/gulptimer/CountedStrToInt.h"

// The same walk as the fast buffering method's: CR and LF runs skipped, each
// line framed by a length byte in front of it and parsed in place, a line of
// more than 255 characters ending the walk.
int64_t ParseInPlace(uint8_t* P, int32_t Size) {
  int64_t Sum = 0;
  uint8_t* const End = P + Size;
  for (;;) {
    while (P < End && (*P == 13 || *P == 10)) ++P;
    uint8_t* const S = P - 1;
    while (P < End && *P != 13 && *P != 10) ++P;
    const int64_t Length = P - S - 1;
    if (Length <= 0 || Length > 255) break;
    *S = static_cast<uint8_t>(Length);
    Sum += CountedStrToInt(S);
  }
  return Sum;
}
