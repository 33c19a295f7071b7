#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <Brimsels/platform/rtl/MemoryStream.h>

#include <Brimsels/platform/rtl/FileStream.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/ShortCopy.h>

namespace Brimsels {

namespace {

// The smallest block a memory stream allocates, and the largest piece that
// SaveToFile hands to one write (a whole number of pages below 2 GiB).
constexpr int64_t kMinCapacity = 64 * 1024;
constexpr int32_t kMaxWritePiece = 0x7FFFF000;

[[noreturn]] void RaiseExpandError() {
  throw EStreamError("Out of memory while expanding memory stream");
}

}  // namespace

// Invariant: 0 <= FSize <= FCapacity, FMemory holds FCapacity bytes (nullptr
// while FCapacity is 0), and FPosition >= 0 (it may lie past FSize).
TMemoryStream::~TMemoryStream() { std::free(FMemory); }

// Grows the block to hold at least Needed bytes, at least doubling it so that
// a run of appends costs amortised constant time. The content is kept; on
// failure the stream is unchanged.
[[gnu::noinline]] static uint8_t* GrowBlock(uint8_t* Memory, int64_t Capacity, int64_t Needed,
                                            int64_t* NewCapacity) {
  int64_t Cap = Capacity < kMinCapacity ? kMinCapacity : Capacity;
  while (Cap < Needed) Cap = Cap > INT64_MAX / 2 ? Needed : Cap * 2;
  if (static_cast<uint64_t>(Cap) > SIZE_MAX / 2) RaiseExpandError();
  void* P = std::realloc(Memory, static_cast<size_t>(Cap));
  if (P == nullptr) RaiseExpandError();
  *NewCapacity = Cap;
  return static_cast<uint8_t*>(P);
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  if (Count > INT64_MAX - FPosition) RaiseExpandError();
  const int64_t End = FPosition + Count;
  if (End > FCapacity) FMemory = GrowBlock(FMemory, FCapacity, End, &FCapacity);
  if (End > FSize) {
    // A write after a seek past the end leaves a gap, which reads as zeros.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = End;
  }
  CopyShortRun(FMemory + FPosition, static_cast<const uint8_t*>(Buffer), Count);
  FPosition = End;
  return Count;
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t Left = FSize - FPosition;
  const int32_t N = Left < Count ? static_cast<int32_t>(Left) : Count;
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

// The position may go past the end (a later write fills the gap with zeros)
// but not before the start: such a seek fails with -1 and moves nothing.
int64_t TMemoryStream::Seek(int64_t Offset, int32_t Origin) {
  int64_t Base;
  switch (Origin) {
    case soFromBeginning: Base = 0; break;
    case soFromCurrent: Base = FPosition; break;
    case soFromEnd: Base = FSize; break;
    default: return -1;
  }
  if (Offset > 0 ? Base > INT64_MAX - Offset : Base + Offset < 0) return -1;
  FPosition = Base + Offset;
  return FPosition;
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  // Content up to 2 GiB goes out in one write; only a larger one needs more,
  // because a write call takes a 32-bit count.
  int64_t Done = 0;
  while (Done < FSize) {
    const int64_t Left = FSize - Done;
    const int32_t Piece = Left < kMaxWritePiece ? static_cast<int32_t>(Left) : kMaxWritePiece;
    if (File.Write(FMemory + Done, Piece) != Piece) throw EWriteError("Stream write error");
    Done += Piece;
  }
}

}  // namespace Brimsels
