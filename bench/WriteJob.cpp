// The write job: 107,646,000 bytes made of 44,000,000 pieces (each number's
// text, then CR LF), written to a new file by each contender. The parent
// checks each file's size and hash against the reference afterwards.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "apps/pourtimer/TestData.h"
#include "apps/pourtimer/WriteMethods.h"
#include "bench/Clock.h"
#include "bench/Contender.h"
#include "bench/Content.h"
#include "bench/FaceJobs.h"
#include "bench/FastestOf.h"
#include "bench/JobOutcome.h"
#include "bench/StoreLoop.h"
#include "bench/WriteFully.h"
#include <Brimsels/core/PageBlock.h>

using namespace Brimsels;

namespace {

TJobOutcome RunSimpleCachedFileWriter(const std::string& Out) {
  const int64_t T0 = NowNs();
  WriteBySimpleCachedFileWriter(Out);
  return Timed(T0, true, ContentSize, "");
}

TJobOutcome RunFastCachedFileWriter(const std::string& Out) {
  const int64_t T0 = NowNs();
  WriteByFastCachedFileWriter(Out);
  return Timed(T0, true, ContentSize, "");
}

TJobOutcome RunStdio(const std::string& Out) {
  const int64_t T0 = NowNs();
  FILE* F = std::fopen(Out.c_str(), "wb");
  if (F == nullptr) return Timed(T0, false, ContentSize, Errno("fopen"));
  for (int32_t Pass = 0; Pass < TestPasses; ++Pass) {
    for (const TTestItem& Item : TestData) {
      std::fwrite(Item.Text, 1, static_cast<size_t>(Item.Len), F);
      std::fwrite(CRLF, 1, 2, F);
    }
  }
  const bool Failed = std::ferror(F) != 0;
  if (std::fclose(F) != 0 || Failed) return Timed(T0, false, ContentSize, Errno("fwrite/fclose"));
  return Timed(T0, true, ContentSize, "");
}

TJobOutcome RunOfstream(const std::string& Out) {
  const int64_t T0 = NowNs();
  std::ofstream S(Out, std::ios::binary | std::ios::trunc);
  if (!S) return Timed(T0, false, ContentSize, "std::ofstream: cannot create " + Out);
  for (int32_t Pass = 0; Pass < TestPasses; ++Pass) {
    for (const TTestItem& Item : TestData) {
      S.write(Item.Text, Item.Len);
      S.write(CRLF, 2);
    }
  }
  S.close();
  if (!S) return Timed(T0, false, ContentSize, "std::ofstream: write or close failed");
  return Timed(T0, true, ContentSize, "");
}

// A 256 KiB page-aligned block with one page of room behind it for the stores
// that run past its end, written by one synchronous write(2) when full.
TJobOutcome RunHandRolled(const std::string& Out) {
  const int64_t T0 = NowNs();
  uint8_t* const Block = static_cast<uint8_t*>(std::aligned_alloc(PageSize, BlockSize + OverflowRoom));
  if (Block == nullptr) return Timed(T0, false, ContentSize, "aligned_alloc failed");
  const int Fd = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    std::free(Block);
    return Timed(T0, false, ContentSize, Errno("open"));
  }
  bool Ok = true;
  uint8_t* const Last = StoreContent(Block, BlockSize, [&](uint8_t*, int32_t Remaining) {
    Ok = WriteFully(Fd, Block, BlockSize) && Ok;
    const int32_t Over = -Remaining;
    std::memcpy(Block, Block + BlockSize, static_cast<size_t>(Over));
    return TStoreCursor{Block + Over, BlockSize - Over};
  });
  Ok = WriteFully(Fd, Block, static_cast<size_t>(Last - Block)) && Ok;
  Ok = close(Fd) == 0 && Ok;
  std::free(Block);
  return Timed(T0, Ok, ContentSize, Ok ? "" : Errno("write"));
}

// The stores alone: the same block and stores, and at each full block only
// the carry of the overflow. The parent finds no file; the child checks the
// last block against the end of the content instead.
TJobOutcome StoreOnce() {
  const int64_t T0 = NowNs();
  uint8_t* const Block = static_cast<uint8_t*>(std::aligned_alloc(PageSize, BlockSize + OverflowRoom));
  if (Block == nullptr) return Timed(T0, false, ContentSize, "aligned_alloc failed");
  int64_t Flushed = 0;
  uint8_t* const Last = StoreContent(Block, BlockSize, [&](uint8_t*, int32_t Remaining) {
    // The block "goes out" here: its stores must all have happened.
    asm volatile("" : : "r"(Block) : "memory");
    Flushed += BlockSize;
    const int32_t Over = -Remaining;
    std::memcpy(Block, Block + BlockSize, static_cast<size_t>(Over));
    return TStoreCursor{Block + Over, BlockSize - Over};
  });
  TJobOutcome R = Timed(T0, true, ContentSize, "");
  const int64_t LastSize = Last - Block;
  R.Value = Flushed + LastSize;
  // The content is periodic, so the last block's bytes are known.
  const std::string& Pass = OnePass();
  const int64_t Start = Flushed % static_cast<int64_t>(Pass.size());
  for (int64_t I = 0; I < LastSize && R.Ok; ++I)
    R.Ok = Block[I] == static_cast<uint8_t>(Pass[static_cast<size_t>((Start + I) % static_cast<int64_t>(Pass.size()))]);
  if (R.Value != ContentSize) R.Ok = false;
  if (!R.Ok) R.SetDetail("stored " + std::to_string(R.Value) + " bytes, or the last block differs");
  std::free(Block);
  return R;
}

TJobOutcome RunStoresAlone(const std::string&) {
  return FirstAndFastestOf([](int) { return StoreOnce(); });
}

// The write floor: every block written from memory that is already in the
// cache, so that the step is the kernel's copy into the page cache and nothing
// else. The content repeats with the period of one pass, so the block at file
// offset Pos is the BlockSize bytes at Pos modulo that period in a ring of one
// block and one pass: a source of about 260 KiB, as hot as a writer's block.
TJobOutcome WritePrebuiltOnce(const std::string& Out, const uint8_t* Ring, size_t Period) {
  unlink(Out.c_str());  // each repeat makes a new file, as every contender does
  const size_t Size = static_cast<size_t>(ContentSize);
  const int64_t T0 = NowNs();
  const int Fd = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return Timed(T0, false, ContentSize, Errno("open"));
  bool Ok = true;
  for (size_t Pos = 0; Pos < Size && Ok; Pos += BlockSize)
    Ok = WriteFully(Fd, Ring + Pos % Period, Size - Pos < BlockSize ? Size - Pos : BlockSize);
  Ok = close(Fd) == 0 && Ok;
  return Timed(T0, Ok, ContentSize, Ok ? "" : Errno("write"));
}

TJobOutcome RunPrebuiltWrite(const std::string& Out) {
  const std::string& Pass = OnePass();
  const size_t Period = Pass.size();
  const size_t RingSize = BlockSize + Period;
  uint8_t* const Ring = static_cast<uint8_t*>(std::aligned_alloc(PageSize, (RingSize + PageSize - 1) / PageSize * PageSize));
  if (Ring == nullptr) return Timed(NowNs(), false, ContentSize, "aligned_alloc failed");
  for (size_t I = 0; I < RingSize; I += Period)
    std::memcpy(Ring + I, Pass.data(), RingSize - I < Period ? RingSize - I : Period);
  const TJobOutcome R = FirstAndFastestOf([&](int) { return WritePrebuiltOnce(Out, Ring, Period); });
  std::free(Ring);
  return R;
}

}  // namespace

std::vector<TContender> WriteContenders() {
  using R = TContenderRole;
  const TJobKind W = TJobKind::Write;
  return {
      {W, R::Library, "Simple CachedFileWriter", "simple_writer", true, RunSimpleCachedFileWriter},
      {W, R::Library, "Fast CachedFileWriter", "fast_writer", true, RunFastCachedFileWriter},
      {W, R::Library, "C++ face: writer::write per piece", "face_simple_writer", true, RunFaceSimpleWriter, CheckFaceFile},
      {W, R::Library, "C++ face: write_cursor reserve/commit", "face_fast_writer", true, RunFaceFastWriter, CheckFaceFile},
      {W, R::Peer, "stdio fwrite per piece", "stdio", true, RunStdio},
      {W, R::Peer, "std::ofstream::write per piece", "ofstream", true, RunOfstream},
      {W, R::Peer, "256 KiB buffer + write(2)", "handrolled", true, RunHandRolled},
      {W, R::Floor, "floor: stores alone", "stores_floor", false, RunStoresAlone},
      {W, R::Floor, "floor: write(2) of a prebuilt buffer", "write_floor", true, RunPrebuiltWrite},
  };
}
