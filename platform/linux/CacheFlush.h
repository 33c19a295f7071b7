// Dropping a buffer's lines from the CPU caches, for the I/O threads.
#pragma once

#include <cstddef>

namespace Brimsels {

// Writes back and drops from every cache the lines that hold any byte of
// [Data, Data + Size), and returns once that is done. No byte changes, and no
// line outside the range is touched. Does nothing where the CPU has no
// cache-line flush (or is not an x86).
void DropFromCaches(const void* Data, size_t Size) noexcept;

}  // namespace Brimsels
