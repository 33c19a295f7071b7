#include "bench/ParseFloor.h"

#include "apps/gulptimer/LineWalk.h"

// The same walk as the fast buffering method's.
int64_t ParseInPlace(uint8_t* P, int32_t Size) {
  int64_t Sum = 0;
  WalkLines(P, P + Size, true, Sum);
  return Sum;
}
