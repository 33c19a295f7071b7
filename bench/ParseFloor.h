// The read job's parse floor: the fast buffering method's walk over the file
// already in memory, so that it costs exactly what that method's parsing costs.
#pragma once

#include <cstdint>

// Walks Size bytes from P, writing length bytes in front of each line (P[-1]
// must be writable), and returns the sum of the lines.
int64_t ParseInPlace(uint8_t* P, int32_t Size);
