// The read floor: a file through read(2) in 256 KiB blocks into one block
// that stays in the cache, nothing parsed, timed from the open.
#pragma once

#include <cstdint>

#include "bench/JobOutcome.h"

// Reads Name whole into Buffer (BlockSize bytes). The check is the byte
// count: Ok when Expected bytes came, with the count as the value.
TJobOutcome ReadFileOnce(const char* Name, void* Buffer, int64_t Expected);
