// The one generator of test bytes that need no meaning, only to be told apart.
#pragma once

#include <cstdint>
#include <string>

// Count bytes that differ from their neighbours, repeat no run within 4 GiB
// and depend on Seed, so that a byte lost, doubled or moved by any distance
// shows in a comparison. The same Count and Seed give the same bytes.
std::string Bytes(int64_t Count, uint64_t Seed = 1);
