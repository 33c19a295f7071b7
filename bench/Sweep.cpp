/*
 * Repeats a selection of the write and read jobs at growing file sizes to show whether the cost
 * per byte stays level. For each size RunSweep has a child make the input file, adds one point per
 * contender and then runs the contenders in rotating order, each in its own child. Writers are
 * judged by the size of their output, readers by the sum of the numbers or, for the floor, by the
 * bytes expected. CostGrowth later reduces one contender's points to a single ratio.
 */
#include "bench/Sweep.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/gulptimer/ReadMethods.h"
#include "apps/pourtimer/TestData.h"
#include "apps/pourtimer/WriteMethods.h"
#include "bench/ChildRun.h"
#include "bench/ColdRead.h"
#include "bench/Clock.h"
#include "bench/Content.h"
#include "bench/FromCharsParse.h"
#include "bench/JobOutcome.h"
#include "bench/PageCache.h"
#include "bench/Results.h"
#include "bench/StoreLoop.h"
#include "bench/WriteFully.h"
#include <Brimsels/core/PageBlock.h>

using namespace Brimsels;

namespace {

// What one pass of the content adds to a reader's sum. It is 64 bits wide because the total at
// 4096 MiB is over 400 billion.
constexpr int64_t PassSum = 500500;  // 1 + 2 + ... + 1000
constexpr const char* SweepFile = "sweep_in.txt";
constexpr const char* SweepOut = "sweep_out.txt";

int64_t PassSize() { return static_cast<int64_t>(OnePass().size()); }

// Rounds up to whole passes, so a file is never smaller than its nominal size. A pass is 4,893
// bytes, so 1 MiB takes 215 passes, or 1,051,995 bytes.
int32_t PassesFor(int32_t MiB) {
  return static_cast<int32_t>((static_cast<int64_t>(MiB) * 1048576 + PassSize() - 1) / PassSize());
}

// Errno is asked only on failure, as errno means nothing after a success. Call this straight after
// the failing call, before another can change it.
TJobOutcome Done(int64_t T0, bool Ok, int64_t Value, const char* Why) {
  return Timed(T0, Ok, Value, Ok ? "" : Errno(Why));
}

TJobOutcome SimpleWriter(int32_t Passes) {
  const int64_t T0 = NowNs();
  WriteBySimpleCachedFileWriter(SweepOut, Passes);
  // The library call gives no status here, so true means only that it returned; RunSweep's size
  // test catches a short file.
  return Done(T0, true, 0, "");
}

TJobOutcome FastWriter(int32_t Passes) {
  const int64_t T0 = NowNs();
  WriteByFastCachedFileWriter(SweepOut, Passes);
  return Done(T0, true, 0, "");
}

TJobOutcome HandRolled(int32_t Passes) {
  const int64_t T0 = NowNs();
  // StoreContent tests for room only after storing a piece, so the last piece of a block can run
  // past BlockSize. The extra room takes that spill.
  uint8_t* const Block = static_cast<uint8_t*>(std::aligned_alloc(PageSize, BlockSize + OverflowRoom));
  const int Fd = open(SweepOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Block == nullptr || Fd < 0) return Done(T0, false, 0, "open");
  bool Ok = true;
  uint8_t* const Last = StoreContent(
      Block, BlockSize,
      [&](uint8_t*, int32_t Remaining) {
        // The call comes before Ok so that it always runs, while an earlier failure is still
        // remembered.
        Ok = WriteFully(Fd, Block, BlockSize) && Ok;
        // Remaining is 0 or below here, and its negative is the number of bytes past the block. At
        // -3 the full block is written, 3 bytes move to the front and the next block starts with
        // BlockSize - 3 free. The move must follow the write, as it overwrites the block's start.
        const int32_t Over = -Remaining;
        std::memcpy(Block, Block + BlockSize, static_cast<size_t>(Over));
        return TStoreCursor{Block + Over, BlockSize - Over};
      },
      Passes);
  // The partly filled last block; if the content ended exactly on a block boundary, its length is
  // 0.
  Ok = WriteFully(Fd, Block, static_cast<size_t>(Last - Block)) && Ok;
  Ok = close(Fd) == 0 && Ok;
  std::free(Block);
  return Done(T0, Ok, 0, "write");
}

TJobOutcome Stdio(int32_t Passes) {
  const int64_t T0 = NowNs();
  FILE* F = std::fopen(SweepOut, "wb");
  if (F == nullptr) return Done(T0, false, 0, "fopen");
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    for (const TTestItem& Item : TestData) {
      std::fwrite(Item.Text, 1, static_cast<size_t>(Item.Len), F);
      std::fwrite(CRLF, 1, 2, F);
    }
  }
  // The error flag stays set once a write has failed, so one test after the loop covers all the
  // fwrite calls.
  const bool Ok = std::ferror(F) == 0;
  return Done(T0, std::fclose(F) == 0 && Ok, 0, "fwrite");
}

TJobOutcome CachedReader(int32_t Passes) {
  const int64_t T0 = NowNs();
  const int64_t Sum = SumByCachedFileReader(SweepFile);
  return Summed(T0, Sum, PassSum * Passes);
}

TJobOutcome MmapFromChars(int32_t Passes) {
  const int64_t T0 = NowNs();
  const int Fd = open(SweepFile, O_RDONLY | O_CLOEXEC);
  struct stat St{};
  if (Fd < 0 || fstat(Fd, &St) != 0) return Done(T0, false, 0, "open");
  const size_t Size = static_cast<size_t>(St.st_size);
  void* Map = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  // A mapping outlives its descriptor, so closing here is fine and also covers the failure path
  // below.
  close(Fd);
  if (Map == MAP_FAILED) return Done(T0, false, 0, "mmap");
  const char* const P = static_cast<const char*>(Map);
  // The mapped text has no terminating zero, so the end must be passed along.
  const int64_t Sum = SumByFromChars(P, P + Size);
  munmap(Map, Size);
  return Summed(T0, Sum, PassSum * Passes);
}

TJobOutcome ReadFloor(int32_t Passes) {
  void* Buffer = std::aligned_alloc(PageSize, BlockSize);
  if (Buffer == nullptr) return Done(NowNs(), false, 0, "aligned_alloc");
  // No start time is taken here: the timing is left to ReadFileOnce, and getting the buffer stays
  // outside it.
  const TJobOutcome R = ReadFileOnce(SweepFile, Buffer, PassSize() * Passes);
  std::free(Buffer);
  return R;
}

TJobOutcome Fgets(int32_t Passes) {
  const int64_t T0 = NowNs();
  FILE* F = std::fopen(SweepFile, "rb");
  if (F == nullptr) return Done(T0, false, 0, "fopen");
  // Far longer than a line, which is at most four digits and CR LF, so fgets never splits a
  // number. strtol stops at the CR.
  char Line[256];
  int64_t Sum = 0;
  while (std::fgets(Line, sizeof(Line), F) != nullptr) Sum += std::strtol(Line, nullptr, 10);
  std::fclose(F);
  return Summed(T0, Sum, PassSum * Passes);
}

// Write is more than a label: RunSweep uses it to choose what to clear before a run and whether to
// test the output's size.
struct TSweepContender {
  const char* Name;
  const char* Key;
  bool Write;
  bool Library;
  TJobOutcome (*Run)(int32_t Passes);
};

// The library's methods and, of each job, the two peers that came out fastest
// in the main run: the hand-rolled buffer and stdio for writing, mmap and
// fgets for reading. The fast buffering reader is left out: its one read of a
// whole file cannot pass 2 GiB. The read floor shows how the disk's own pace
// changes with the size, which no reader can beat.
const std::vector<TSweepContender>& SweepContenders() {
  // The order matters, because a contender's index here is also its offset among the points of a
  // size.
  static const std::vector<TSweepContender> List = {
      {"Simple CachedFileWriter", "simple_writer", true, true, SimpleWriter},
      {"Fast CachedFileWriter", "fast_writer", true, true, FastWriter},
      {"256 KiB buffer + write(2)", "handrolled", true, false, HandRolled},
      {"stdio fwrite per piece", "stdio", true, false, Stdio},
      {"Using CachedFileReader", "cached_reader", false, true, CachedReader},
      {"mmap + std::from_chars", "mmap", false, false, MmapFromChars},
      {"fgets + strtol", "fgets", false, false, Fgets},
      {"floor: cold read(2), 256 KiB", "read_floor", false, false, ReadFloor},
  };
  return List;
}

// A missing file gives -1, which can never equal an expected size.
int64_t FileSize(const char* Name) {
  struct stat St{};
  return stat(Name, &St) == 0 ? static_cast<int64_t>(St.st_size) : -1;
}

}  // namespace

// Median takes its values by copy, so Ms stays in the order of the rounds.
double TSweepPoint::MedianMs() const { return Median(Ms); }

double TSweepPoint::MiBPerSecond() const {
  const double M = MedianMs();
  return M > 0 ? static_cast<double>(Bytes) / 1048576.0 / (M / 1000.0) : 0;
}

std::vector<int32_t> SweepSizes(int32_t MaxMiB) {
  std::vector<int32_t> Sizes;
  // 100 has to stay in this list, as CostGrowth measures against it. A limit below 1 gives no
  // sizes and so an empty sweep.
  for (const int32_t MiB : {1, 4, 16, 64, 100, 256, 1024, 4096})
    if (MiB <= MaxMiB) Sizes.push_back(MiB);
  return Sizes;
}

std::vector<TSweepPoint> RunSweep(int32_t Rounds, int32_t MaxMiB) {
  std::vector<TSweepPoint> Points;
  for (const int32_t MiB : SweepSizes(MaxMiB)) {
    const int32_t Passes = PassesFor(MiB);
    const int64_t Bytes = PassSize() * Passes;
    // The read job's file, made once per size by the library's fast writer.
    unlink(SweepFile);
    const TChildResult Made = RunInChild([Passes] {
      WriteByFastCachedFileWriter(SweepFile, Passes);
      TJobOutcome R;
      R.Ok = true;
      return R;
    });
    // Gives up on the larger sizes as well, but keeps the points already measured.
    if (!Made.Outcome.Ok || FileSize(SweepFile) != Bytes) {
      std::fprintf(stderr, "brimbench: cannot make the %d MiB file\n", MiB);
      break;
    }
    // The points of this size start here. They are all added before the rounds begin, because a
    // later push_back could move the vector and break the reference P.
    const size_t First = Points.size();
    for (const TSweepContender& C : SweepContenders())
      Points.push_back({C.Name, C.Key, C.Write, C.Library, MiB, Bytes, {}, 0, true});
    const size_t N = SweepContenders().size();
    for (int32_t Round = 0; Round < Rounds; ++Round) {
      for (size_t Step = 0; Step < N; ++Step) {
        const size_t I = (Step + static_cast<size_t>(Round)) % N;  // each round starts one later
        const TSweepContender& C = SweepContenders()[I];
        TSweepPoint& P = Points[First + I];
        // A writer starts without an old output file, a reader with its input dropped from the
        // page cache. If the drop fails, the round still runs and counts, with a message.
        if (C.Write) {
          unlink(SweepOut);
        } else {
          const std::string Error = DropFromPageCache(SweepFile);
          if (!Error.empty()) std::fprintf(stderr, "brimbench: cannot drop the page cache: %s\n", Error.c_str());
        }
        const auto Run = C.Run;
        const TChildResult R = RunInChild([Run, Passes] { return Run(Passes); });
        bool Ok = R.Outcome.Ok;
        // The size must be taken before the output is deleted just below.
        if (Ok && C.Write) Ok = FileSize(SweepOut) == Bytes;  // the main run checks the bytes themselves
        if (C.Write) unlink(SweepOut);
        // One bad round marks the whole point, and CostGrowth then passes it over. Its time is
        // still recorded.
        P.Ok = P.Ok && Ok;
        P.Ms.push_back(static_cast<double>(R.Outcome.ElapsedNs) / 1e6);
        // The highest of the rounds and a raw figure: no baseline is taken off here.
        P.PeakKiB = std::max(P.PeakKiB, R.PeakKiB);
        std::printf("  %5d MiB  round %d  %-28s %10.1f ms  peak %8.2f MiB  %s\n", MiB, Round + 1, C.Name,
                    static_cast<double>(R.Outcome.ElapsedNs) / 1e6, static_cast<double>(R.PeakKiB) / 1024.0,
                    Ok ? "ok" : ("FAIL " + std::string(R.Outcome.Detail)).c_str());
        // Makes the line appear at once even when the output goes to a pipe or a file, where
        // stdout is fully buffered.
        std::fflush(stdout);
      }
    }
  }
  unlink(SweepFile);
  return Points;
}

// Compares the time per byte at the largest good size with that at 100 MiB. If 100 MiB take 50 ms
// and 1024 MiB take 768 ms, that is about 0.5 against 0.75 ms per MiB, so the result is near 1.5;
// 1 means the cost grows in step with the size.
double CostGrowth(const std::vector<TSweepPoint>& Points, const std::string& Key) {
  const TSweepPoint* At100 = nullptr;
  const TSweepPoint* Largest = nullptr;
  for (const TSweepPoint& P : Points) {
    if (P.Key != Key || !P.Ok || P.Ms.empty()) continue;
    if (P.MiB == 100) At100 = &P;
    if (Largest == nullptr || P.MiB > Largest->MiB) Largest = &P;
  }
  // 0 stands for no answer: the 100 MiB point is missing or failed, or no larger size succeeded.
  if (At100 == nullptr || Largest == nullptr || Largest == At100) return 0;
  const double PerByte100 = At100->MedianMs() / static_cast<double>(At100->Bytes);
  const double PerByteLargest = Largest->MedianMs() / static_cast<double>(Largest->Bytes);
  return PerByte100 > 0 ? PerByteLargest / PerByte100 : 0;
}
