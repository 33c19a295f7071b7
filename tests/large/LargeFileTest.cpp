// A file larger than 4 GiB through the library: written by an asynchronous
// writer (whole-block Write pass-throughs and cursor stores with overflow,
// both on either side of 4 GiB), read back by an asynchronous reader, and
// checked against a checksum of what was written and byte for byte. The data
// is streamed from a generator, never held whole, and all of it is written:
// no sparse region stands in for any part of it. Every size here is 64-bit
// and reaches the system only through the library's Win32 calls or
// std::filesystem: a 32-bit C library offset would wrap at 2 GiB unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

constexpr int64_t k4GiB = int64_t{1} << 32;
// Past 4 GiB by a dozen blocks and an odd tail, so the last block is partial.
constexpr int64_t kTotal = k4GiB + 12 * BlockSize + 12345;
// The writer is fed in chunks of this size: four blocks and a bit, so that
// every Write passes whole blocks through and chunk edges wander over the
// block edges.
constexpr int64_t kChunk = 4 * BlockSize + 4099;

uint64_t SplitMix(uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

// The content: byte P is byte P mod 8 of SplitMix(P / 8). Fills Out with the
// N bytes from From on.
void Generate(int64_t From, int64_t N, uint8_t* Out) {
  int64_t P = From;
  const int64_t End = From + N;
  while (P < End) {
    const uint64_t Word = SplitMix(static_cast<uint64_t>(P / 8));
    uint8_t Bytes[8];
    std::memcpy(Bytes, &Word, 8);
    const int64_t Skip = P % 8;
    const int64_t Take = std::min<int64_t>(8 - Skip, End - P);
    std::memcpy(Out + (P - From), Bytes + Skip, static_cast<size_t>(Take));
    P += Take;
  }
}

// FNV-1a over the stream taken as 64-bit words (the last one padded with
// zeros), however the stream is cut into pieces.
class TChecksum {
 public:
  void Add(const uint8_t* P, int64_t N) {
    while (N > 0 && FHeld != 0) Take(P, N);
    for (; N >= 8; P += 8, N -= 8) {
      uint64_t W;
      std::memcpy(&W, P, 8);
      Mix(W);
    }
    while (N > 0) Take(P, N);
  }
  uint64_t Value() {
    if (FHeld != 0) Mix(FWord);
    FHeld = 0;
    FWord = 0;
    return FH;
  }

 private:
  void Mix(uint64_t W) { FH = (FH ^ W) * 0x100000001B3ull; }
  void Take(const uint8_t*& P, int64_t& N) {
    FWord |= uint64_t{*P++} << (8 * FHeld);
    --N;
    if (++FHeld == 8) {
      Mix(FWord);
      FHeld = 0;
      FWord = 0;
    }
  }
  uint64_t FH = 0xCBF29CE484222325ull;
  uint64_t FWord = 0;
  int32_t FHeld = 0;
};

uint32_t OffsetHighOf(const TBrimsel& B) {
  const auto* Worker = dynamic_cast<const TWinFileBufferFThread*>(B.Worker);
  return Worker != nullptr ? Worker->Overlapped.OffsetHigh : 0xFFFFFFFFu;
}

TEST(LargeFile, MoreThan4GiBWrittenAndReadBackThroughTheLibrary) {
  TTempDir Dir;
  std::error_code Ec;
  const std::filesystem::space_info Space = std::filesystem::space(Dir.Path(), Ec);
  ASSERT_FALSE(Ec) << "no free space known for " << Dir.Path() << ": " << Ec.message();
  const uint64_t Free = Space.available;
  if (Free < (uint64_t{10} << 30))
    GTEST_SKIP() << "needs 10 GiB free in " << Dir.Path() << ", has " << (Free >> 20) << " MiB";
  const std::string Name = Dir.File("large.bin");

  std::vector<uint8_t> Chunk(static_cast<size_t>(kChunk));
  TChecksum Written;
  bool PassedThroughBeyond4GiB = false;
  bool StoredBeyond4GiB = false;
  {
    TCachedFileWriter W;
    W.Open(Name, true);
    int64_t At = 0;
    for (int64_t Index = 0; At < kTotal; ++Index) {
      const int64_t N = std::min(kChunk, kTotal - At);
      Generate(At, N, Chunk.data());
      Written.Add(Chunk.data(), N);
      if (Index % 2 == 0) {
        const int32_t Before = W.FlushCount;
        W.Write(Chunk.data(), static_cast<int32_t>(N));
        // More than one block counted by one call: whole blocks went straight through.
        if (At > k4GiB && W.FlushCount - Before >= 2) PassedThroughBeyond4GiB = true;
      } else {
        // Stores of up to OverflowRoom bytes past the end of the data area, then a flush.
        for (int64_t Done = 0; Done < N;) {
          const int64_t Piece = std::min<int64_t>(N - Done, std::min<int64_t>(OverflowRoom + W.Remaining, 6000));
          std::memcpy(W.Cursor, Chunk.data() + Done, static_cast<size_t>(Piece));
          W.Cursor += Piece;
          W.Remaining -= static_cast<int32_t>(Piece);
          Done += Piece;
          if (W.Remaining <= 0) W.Flush();
        }
        if (At > k4GiB) StoredBeyond4GiB = true;
      }
      At += N;
    }
    // The worker's position has carried from Offset into OffsetHigh.
    EXPECT_EQ(OffsetHighOf(W), 1u);
    W.Done();
  }
  EXPECT_TRUE(PassedThroughBeyond4GiB);
  EXPECT_TRUE(StoredBeyond4GiB);
  // The size as the file system has it, apart from the library's own reading.
  EXPECT_EQ(std::filesystem::file_size(Name, Ec), static_cast<uintmax_t>(kTotal)) << Ec.message();

  TChecksum Read;
  int64_t At = 0;
  int64_t FirstWrong = -1;
  {
    TCachedFileReader R;
    R.Open(Name, true);
    EXPECT_EQ(R.FileSize, kTotal);
    for (;;) {
      const int64_t N = R.Remaining;
      Read.Add(R.Cursor, N);
      // Byte for byte too, so that a failure says where.
      for (int64_t Done = 0; Done < N && FirstWrong < 0;) {
        const int64_t Piece = std::min(kChunk, N - Done);
        Generate(At + Done, Piece, Chunk.data());
        if (std::memcmp(Chunk.data(), R.Cursor + Done, static_cast<size_t>(Piece)) != 0) FirstWrong = At + Done;
        Done += Piece;
      }
      At += N;
      R.Cursor += N;
      R.Remaining = 0;
      if (R.Finishing) break;
      R.Flush();
      if (At > k4GiB) {
        EXPECT_EQ(OffsetHighOf(R), 1u);
      }
    }
    R.Done();
  }
  EXPECT_EQ(At, kTotal);
  EXPECT_EQ(FirstWrong, -1) << "the first piece that differs starts at byte " << FirstWrong;
  EXPECT_EQ(Read.Value(), Written.Value()) << "checksums differ";
}

}  // namespace
