/*
 * Measures a stream by seeking to its end, then restores the position.
 */
#include <Brimsels/platform/rtl/Stream.h>

namespace Brimsels {

int64_t TStream::Size() {
  const int64_t Pos = Seek(0, soFromCurrent);
  const int64_t End = Seek(0, soFromEnd);
  Seek(Pos, soFromBeginning);
  return End;
}

}  // namespace Brimsels
