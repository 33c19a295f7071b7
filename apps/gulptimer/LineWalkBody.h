// The body of the line walk, compiled once per instruction set: LineWalk.cpp
// includes it inside a namespace of its own for each walk it builds, after
// defining BRIMSELS_WALK_TARGET (the target attribute every function here
// carries, or nothing) and, when BRIMSELS_WALK_WINDOWS is 1, EndMask64(At):
// the line-end bytes among the 64 at At, as bits. No include guard: it is
// meant to be included more than once.

// Takes the line [LineStart, LineEnd); false when it is too long.
BRIMSELS_WALK_TARGET inline bool Take(uint8_t*& LineStart, uint8_t* LineEnd, int64_t& Sum) {
  const int64_t Length = LineEnd - LineStart;
  if (Length > 255) return false;
  LineStart[-1] = static_cast<uint8_t>(Length);
  Sum += CountedStrToInt(LineStart - 1);
  LineStart = nullptr;
  return true;
}

BRIMSELS_WALK_TARGET inline uint8_t* Walk(uint8_t* P, uint8_t* const End, bool Last, int64_t& Sum) {
  uint8_t* LineStart = nullptr;  // the line being read; nullptr inside a run of line ends
#if BRIMSELS_WALK_WINDOWS
  // 64 bytes at a time: a mask of the line-end bytes gives every line start
  // (a byte after a line end) and every line end (a line end after a byte) of
  // the window at once, so the walk does not branch on each byte. Starts and
  // ends alternate, so each end closes the line opened by the start before it,
  // in this window or carried from an earlier one. The walk leaves its loop
  // over the ends once per window, a branch it mispredicts about as often, so
  // a window of 64 bytes (some 13 lines of this file) pays that half as often
  // as one of 32.
  uint64_t PrevEnd = 1;  // bit 0: the byte before the window is a line end (P counts as after one)
  for (; End - P >= 64; P += 64) {
    const uint64_t Ends = EndMask64(P);
    const uint64_t AfterEnd = (Ends << 1) | PrevEnd;
    uint64_t Starts = ~Ends & AfterEnd;
    uint64_t Stops = Ends & ~AfterEnd;
    PrevEnd = Ends >> 63;
    if (LineStart == nullptr && Starts != 0) {
      LineStart = P + std::countr_zero(Starts);
      Starts &= Starts - 1;
    }
    while (Stops != 0) {
      if (!Take(LineStart, P + std::countr_zero(Stops), Sum)) return nullptr;
      Stops &= Stops - 1;
      if (Starts != 0) {
        LineStart = P + std::countr_zero(Starts);
        Starts &= Starts - 1;
      }
    }
  }
#endif
  // The rest (all of it without windows), a byte at a time.
  for (; P < End; ++P) {
    const bool IsEnd = *P == 13 || *P == 10;
    if (LineStart == nullptr) {
      if (!IsEnd) LineStart = P;
    } else if (IsEnd && !Take(LineStart, P, Sum)) {
      return nullptr;
    }
  }
  if (LineStart == nullptr) return End;
  if (!Last) return LineStart;
  return Take(LineStart, End, Sum) ? End : nullptr;
}

// The sum is kept in a local of this function: the caller's Sum could, as
// far as the compiler knows, be one of the length bytes the walk stores,
// and adding into it would then go through memory at every line.
BRIMSELS_WALK_TARGET uint8_t* WalkInto(uint8_t* P, uint8_t* const End, bool Last, int64_t& Sum) {
  int64_t Total = Sum;
  uint8_t* const Unread = Walk(P, End, Last, Total);
  Sum = Total;
  return Unread;
}
