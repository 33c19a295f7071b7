// Filling a file writer the three ways its users do, for the fault tests:
// stores at the cursor that run past the end of the data area before each
// flush, short Write calls, and long ones whose whole blocks pass straight
// through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <Brimsels/core/CachedFileWriter.h>
#include "support/TestBytes.h"

#include "FaultCheck.h"
#include "FileTestData.h"

using Brimsels::BlockSize;
using Brimsels::OverflowRoom;
using Brimsels::TCachedFileWriter;

// True when OnDisk is Data's first OnDisk.size() bytes.
inline bool IsPrefix(const std::string& OnDisk, const std::string& Data) {
  return OnDisk.size() <= Data.size() && Data.compare(0, OnDisk.size(), OnDisk) == 0;
}

// How the caller fills the writer.
enum class TFill : uint8_t {
  Cursor,      // stores of up to 5000 bytes at Cursor, running past the end, then Flush
  SmallWrite,  // Write of 1 to 100 bytes
  LongWrite,   // Write of up to three blocks, so whole blocks pass straight through
};

inline const char* FillName(TFill F) {
  switch (F) {
    case TFill::Cursor: return "cursor stores";
    case TFill::SmallWrite: return "small writes";
    case TFill::LongWrite: return "long writes";
  }
  return "?";
}

// Writes all of Data the way How says, stopping at the first exception,
// which is returned; Done is left to the caller.
inline TRaised Fill(TCachedFileWriter& W, const std::string& Data, TFill How, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  const auto Size = static_cast<int64_t>(Data.size());
  return Catch([&] {
    int64_t At = 0;
    while (At < Size) {
      const int64_t Left = Size - At;
      if (How == TFill::Cursor) {
        // Remaining >= 1 here, and a store of up to Remaining + OverflowRoom
        // bytes ends at most OverflowRoom bytes past the data area.
        const int64_t Room = int64_t{W.Remaining} + OverflowRoom;
        const int64_t N = std::min({Left, Room, int64_t{std::uniform_int_distribution<int>(1, 5000)(Rng)}});
        std::memcpy(W.Cursor, Data.data() + At, static_cast<size_t>(N));
        W.Cursor += N;
        W.Remaining -= static_cast<int32_t>(N);
        At += N;
        if (W.Remaining <= 0) W.Flush();
      } else {
        const int Most = How == TFill::SmallWrite ? 100 : 3 * BlockSize;
        const int64_t N = std::min(Left, int64_t{std::uniform_int_distribution<int>(1, Most)(Rng)});
        W.Write(Data.data() + At, static_cast<int32_t>(N));
        At += N;
      }
    }
  });
}

