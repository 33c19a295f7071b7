// The read job: sum the numbers of the reference file, one per line, each
// contender from a cold page cache (the parent drops the file's pages before
// every child). Every contender checks its sum against 11,011,000,000.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "apps/gulptimer/ReadMethods.h"
#include "bench/Clock.h"
#include "bench/ColdRead.h"
#include "bench/FromCharsParse.h"
#include "bench/Contender.h"
#include "bench/Content.h"
#include "bench/FaceJobs.h"
#include "bench/FastestOf.h"
#include "bench/JobOutcome.h"
#include "bench/PageCache.h"
#include "bench/ParseFloor.h"
#include <Brimsels/core/PageBlock.h>

using namespace Brimsels;

namespace {

TJobOutcome Failed(int64_t T0, const std::string& Detail) {
  TJobOutcome R;
  R.ElapsedNs = NowNs() - T0;
  R.SetDetail(Detail);
  return R;
}

TJobOutcome RunCachedFileReader(const std::string&) {
  const int64_t T0 = NowNs();
  const int64_t Sum = SumByCachedFileReader();
  return Summed(T0, Sum, ContentSum);
}

TJobOutcome RunFastBuffering(const std::string&) {
  const int64_t T0 = NowNs();
  const int64_t Sum = SumByFastBuffering();
  return Summed(T0, Sum, ContentSum);
}

TJobOutcome RunIfstream(const std::string&) {
  const int64_t T0 = NowNs();
  std::ifstream S(ReferenceName, std::ios::binary);
  if (!S) return Failed(T0, std::string("std::ifstream: cannot open ") + ReferenceName);
  std::string Line;
  int64_t Sum = 0;
  while (std::getline(S, Line)) Sum += std::stoi(Line);  // stops at the CR
  if (S.bad()) return Failed(T0, "std::ifstream: read error");
  return Summed(T0, Sum, ContentSum);
}

TJobOutcome RunFgets(const std::string&) {
  const int64_t T0 = NowNs();
  FILE* F = std::fopen(ReferenceName, "rb");
  if (F == nullptr) return Failed(T0, Errno("fopen"));
  char Line[256];
  int64_t Sum = 0;
  while (std::fgets(Line, sizeof(Line), F) != nullptr) Sum += std::strtol(Line, nullptr, 10);
  const bool Bad = std::ferror(F) != 0;
  std::fclose(F);
  if (Bad) return Failed(T0, "fgets: read error");
  return Summed(T0, Sum, ContentSum);
}

TJobOutcome RunMmapFromChars(const std::string&) {
  const int64_t T0 = NowNs();
  const int Fd = open(ReferenceName, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Failed(T0, Errno("open"));
  struct stat St{};
  if (fstat(Fd, &St) != 0) {
    close(Fd);
    return Failed(T0, Errno("fstat"));
  }
  const size_t Size = static_cast<size_t>(St.st_size);
  int64_t Sum = 0;
  if (Size > 0) {
    void* Map = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (Map == MAP_FAILED) {
      close(Fd);
      return Failed(T0, Errno("mmap"));
    }
    const char* const P = static_cast<const char*>(Map);
    Sum = SumByFromChars(P, P + Size);
    munmap(Map, Size);
  }
  close(Fd);
  return Summed(T0, Sum, ContentSum);
}

// The read floor, timed like the contenders; each repeat after the first
// drops the file's pages again, so every one is cold.
TJobOutcome RunColdRead(const std::string&) {
  void* Buffer = std::aligned_alloc(PageSize, BlockSize);
  if (Buffer == nullptr) return Failed(NowNs(), "aligned_alloc failed");
  const TJobOutcome R = FirstAndFastestOf([&](int Repeat) {
    if (Repeat > 0) {
      const std::string Dropped = DropFromPageCache(ReferenceName);
      if (!Dropped.empty()) return Failed(NowNs(), Dropped);
    }
    return ReadFileOnce(ReferenceName, Buffer, ContentSize);
  });
  std::free(Buffer);
  return R;
}

// The walk-and-parse floor: the programs' line walk and parser over the whole
// file already in memory. The walk writes each line's length over the line
// end in front of it, so every repeat starts from a fresh copy of the bytes.
TJobOutcome RunInMemoryParse(const std::string&) {
  const int Fd = open(ReferenceName, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Failed(NowNs(), Errno("open"));
  const size_t Size = static_cast<size_t>(ContentSize);
  uint8_t* const Pristine = static_cast<uint8_t*>(std::malloc(Size));
  uint8_t* const Buffer = static_cast<uint8_t*>(std::malloc(Size + 1));
  size_t Got = 0;
  while (Pristine != nullptr && Buffer != nullptr && Got < Size) {
    const ssize_t N = read(Fd, Pristine + Got, Size - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  close(Fd);
  if (Pristine == nullptr || Buffer == nullptr || Got != Size) {
    std::free(Pristine);
    std::free(Buffer);
    return Failed(NowNs(), "could not load the file");
  }
  const TJobOutcome R = FirstAndFastestOf([&](int) {
    std::memcpy(Buffer + 1, Pristine, Size);
    const int64_t T0 = NowNs();
    const int64_t Sum = ParseInPlace(Buffer + 1, static_cast<int32_t>(Size));
    return Summed(T0, Sum, ContentSum);
  });
  std::free(Pristine);
  std::free(Buffer);
  return R;
}

}  // namespace

std::vector<TContender> ReadContenders() {
  using R = TContenderRole;
  const TJobKind D = TJobKind::Read;
  return {
      {D, R::Library, "Using CachedFileReader", "cached_reader", false, RunCachedFileReader},
      {D, R::Library, "C++ face: lines(any CR/LF run)", "face_lines", false, RunFaceLines, CheckFaceFile},
      {D, R::Program, "Fast buffering reader", "fast_buffering", false, RunFastBuffering},
      {D, R::Peer, "std::ifstream + getline + std::stoi", "ifstream", false, RunIfstream},
      {D, R::Peer, "fgets + strtol", "fgets", false, RunFgets},
      {D, R::Peer, "mmap + std::from_chars", "mmap", false, RunMmapFromChars},
      {D, R::Floor, "floor: cold read(2) in 256 KiB blocks", "read_floor", false, RunColdRead},
      {D, R::Floor, "floor: in-memory walk and parse (LineWalk)", "parse_floor", false, RunInMemoryParse},
  };
}
