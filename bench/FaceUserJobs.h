// Two jobs of the C++ face as its users meet them, each against the peers they
// would pick instead, run on their own (brimbench --job log|longline):
// - log lines: 10,000,000 lines of formatted integers and short strings
//   ("<n> <level> user=<id> took <ms> ms") written through the face's writer,
//   its write_cursor, {fmt}'s output_file, stdio's fprintf and a hand-made
//   256 KiB buffer with std::to_chars and write(2);
// - long lines: lines() over a file whose lines run to 200 MiB, against a
//   memchr walk over read(2) blocks (which holds no line) and std::getline.
#pragma once

#include <cstdint>

// Runs Job ("log" or "longline") Rounds times, interleaved, each
// contender-round in its own child, in the current folder; prints the medians
// and peak memory. Returns 0, or 3 when a contender failed its check.
int RunFaceUserJob(const char* Job, int32_t Rounds);
