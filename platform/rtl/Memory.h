// Raw memory from the run-time allocator, and memory comparison.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Raw memory from the run-time allocator; exhaustion raises EOutOfMemory.
BRIMSELS_PLATFORM_API void* GetMem(size_t Size);
inline void FreeMem(void* P) noexcept { std::free(P); }

// True when the first Length bytes of P1 and P2 are equal.
inline bool CompareMem(const void* P1, const void* P2, size_t Length) noexcept {
  return Length == 0 || std::memcmp(P1, P2, Length) == 0;
}

}  // namespace Brimsels
