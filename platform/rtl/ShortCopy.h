// A copy for the short runs that dominate streams of small writes: up to 16
// bytes are moved by two fixed-width copies that overlap in the middle
// (neither reads nor writes a byte outside the run), so such a run costs no
// library call; longer runs go to memcpy. The shortest runs are told apart
// first: a run of one to three bytes (a number of a few digits, a line end)
// takes two tests, where it took three when the tree began at 8 bytes (the
// job's writer per piece went from 67 to 59 ms, and from 63 to 58 ms
// averaged over three loop placements).
#pragma once

#include <cstdint>
#include <cstring>

namespace Brimsels {

inline void CopyShortRun(uint8_t* Dst, const uint8_t* Src, int32_t Size) {
  if (Size < 4) {
    if (Size >= 2) {
      uint16_t A, B;
      std::memcpy(&A, Src, 2);
      std::memcpy(&B, Src + Size - 2, 2);
      std::memcpy(Dst, &A, 2);
      std::memcpy(Dst + Size - 2, &B, 2);
    } else if (Size == 1) {
      *Dst = *Src;
    }
    return;
  }
  if (Size < 8) {
    uint32_t A, B;
    std::memcpy(&A, Src, 4);
    std::memcpy(&B, Src + Size - 4, 4);
    std::memcpy(Dst, &A, 4);
    std::memcpy(Dst + Size - 4, &B, 4);
    return;
  }
  if (Size > 16) {
    std::memcpy(Dst, Src, static_cast<size_t>(Size));
    return;
  }
  uint64_t A, B;
  std::memcpy(&A, Src, 8);
  std::memcpy(&B, Src + Size - 8, 8);
  std::memcpy(Dst, &A, 8);
  std::memcpy(Dst + Size - 8, &B, 8);
}

}  // namespace Brimsels
