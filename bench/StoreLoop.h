// The cursor method's stores over the programs' TestData (GenerateTestData
// must have run), for the contenders that use them without the library: per
// piece one 4-byte copy (8 bytes for 5 to 8 characters), one 2-byte CR LF
// store, and a test of the free room. When the room is used up, Flush gets the
// cursor and the room left (0 or below) and returns them for the next block;
// StoreContent returns the cursor of the partly filled last block. Passes
// (the programs' 22,000 unless given) is how often the table is stored. The cursor
// lives in locals whose address is never taken, so the stores do not reload it.
#pragma once

#include <cstdint>
#include <cstring>

#include "apps/pourtimer/TestData.h"

struct TStoreCursor {
  uint8_t* Cursor;
  int32_t Remaining;
};

template <class TFlush>
inline uint8_t* StoreContent(uint8_t* Cursor, int32_t Remaining, TFlush&& Flush, int32_t Passes = TestPasses) {
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    for (const TTestItem& Item : TestData) {
      const int32_t L = Item.Len;
      const char* Text = Item.Text;
      if (L <= 4) [[likely]]
        std::memcpy(Cursor, Text, 4);
      else
        std::memcpy(Cursor, Text, 8);
      Cursor += L;
      Remaining -= L;
      std::memcpy(Cursor, CRLF, 2);
      Cursor += 2;
      Remaining -= 2;
      if (Remaining <= 0) [[unlikely]] {
        const TStoreCursor Next = Flush(Cursor, Remaining);
        Cursor = Next.Cursor;
        Remaining = Next.Remaining;
      }
    }
  }
  return Cursor;
}
