/*
 * Copies one 1 GiB source by several routines, each contender-round in a forked child, and judges
 * the face's asynchronous copy by its times. RunCopyJob makes sure of the source, takes its hash,
 * then for each round removes the old copy, runs one contender through RunInChild and hashes the
 * new copy in the parent. A child sends back its time and status; whether the bytes are right is
 * decided by the parent's hash. The collected times then go to JudgeCopy. The contenders share two
 * fixed names in the current folder, so their runs must not overlap there.
 */
#include "bench/CopyJob.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "bench/ChildRun.h"
#include "bench/Clock.h"
#include "bench/Content.h"
#include "bench/JobOutcome.h"
#include "bench/PageCache.h"
#include "bench/Results.h"
#include "bench/WriteFully.h"
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Stream.h>

extern char** environ;

using namespace Brimsels;

namespace {

constexpr const char* kSource = "brimbench_copy_src.bin";
constexpr const char* kCopy = "brimbench_copy_out.bin";
constexpr int64_t kSourceSize = int64_t{1} << 30;
constexpr size_t kPlainBuffer = 256 * 1024;

struct TCopyContender {
  const char* Key;
  const char* Name;
  TJobOutcome (*Run)();
};

// The clock starts before the writer and reader open their files and stops after close, so both
// ends of the copy are timed. An exception from here becomes a failed outcome in RunInChild.
TJobOutcome FaceCopy(Brimsels::mode Mode) {
  const int64_t T0 = NowNs();
  Brimsels::writer W(kCopy, Mode);
  for (std::span<const std::byte> Chunk : Brimsels::chunks(Brimsels::reader(kSource, Mode))) W.write(Chunk);
  W.close();
  return Timed(T0, true, kSourceSize, "");
}

TJobOutcome FaceAsync() { return FaceCopy(Brimsels::mode::async); }
TJobOutcome FaceSync() { return FaceCopy(Brimsels::mode::sync); }

TJobOutcome LibraryCopy() {
  const int64_t T0 = NowNs();
  TCachedFileReader R;
  R.Open(kSource, true);
  TCachedFileWriter W;
  W.Open(kCopy, true);
  for (;;) {
    // The write comes before the test of Finishing, so that bytes which arrive together with the
    // end are still copied.
    if (R.Remaining > 0) W.Write(R.Cursor, R.Remaining);
    if (R.Finishing) break;
    // Marks the block as used up before Flush is asked for more; otherwise the same bytes would
    // still stand as unread.
    R.Cursor += R.Remaining;
    R.Remaining = 0;
    R.Flush();
  }
  W.Done();
  R.Done();
  return Timed(T0, true, kSourceSize, "");
}

TJobOutcome PlainCopy() {
  static char Buffer[kPlainBuffer];
  const int64_t T0 = NowNs();
  const int In = open(kSource, O_RDONLY | O_CLOEXEC);
  if (In < 0) return Timed(T0, false, 0, Errno("open"));
  const int Out = open(kCopy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Out < 0) {
    close(In);
    return Timed(T0, false, 0, Errno("open"));
  }
  bool Ok = true;
  for (;;) {
    const ssize_t N = read(In, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      // A count of 0 is the end of the source and a good finish; a negative count is a read error,
      // EINTR having been retried above.
      Ok = N == 0;
      break;
    }
    if (!WriteFully(Out, Buffer, static_cast<size_t>(N))) {
      Ok = false;
      break;
    }
  }
  // The text is made before the two closes, as either may change errno.
  const std::string Why = Ok ? "" : Errno("copy");
  close(In);
  // close stands left of && so that it runs after a failed copy too, and its own failure makes the
  // copy fail.
  Ok = close(Out) == 0 && Ok;
  return Timed(T0, Ok, kSourceSize, Ok ? "" : Why.empty() ? Errno("close") : Why);
}

// cp as a shell would start it: posix_spawn, then a wait for its end.
TJobOutcome SpawnCp() {
  const int64_t T0 = NowNs();
  char Cp[] = "cp";
  // Writable arrays, since posix_spawn takes char* const[]. The two names repeat kSource and kCopy
  // and must change with them.
  char From[] = "brimbench_copy_src.bin";
  char To[] = "brimbench_copy_out.bin";
  char* Argv[] = {Cp, From, To, nullptr};
  pid_t Pid = 0;
  // posix_spawn returns the error number instead of setting errno, hence strerror(Err) below.
  const int Err = posix_spawn(&Pid, "/bin/cp", nullptr, nullptr, Argv, environ);
  if (Err != 0) return Timed(T0, false, 0, std::string("posix_spawn /bin/cp: ") + std::strerror(Err));
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  const bool Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  return Timed(T0, Ok, kSourceSize, Ok ? "" : "cp failed");
}

// Find and JudgeCopy look contenders up by these keys: with face_async, face_sync or plain renamed
// here alone, a verdict turns unknown.
const TCopyContender kContenders[] = {
    {"face_async", "C++ face: chunks() into writer, async", FaceAsync},
    {"face_sync", "C++ face: chunks() into writer, sync", FaceSync},
    {"library", "CachedFileReader into CachedFileWriter (async)", LibraryCopy},
    {"plain", "read/write loop, 256 KiB", PlainCopy},
    {"cp", "/bin/cp (posix_spawn)", SpawnCp},
};

// The source: 1 GiB of the content's passes, made once and kept; any file
// of that name and size will do, since every copy is checked against it.
std::string EnsureSource() {
  struct stat St {};
  // The size is the whole test, so a source left short by a failed write is made again on the next
  // run.
  if (stat(kSource, &St) == 0 && St.st_size == kSourceSize) return "";
  const int Fd = open(kSource, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return Errno("open");
  std::string Block;
  while (Block.size() < (size_t{4} << 20)) Block += OnePass();
  // 858 passes of 4,893 bytes are 4,198,194 bytes, cut here to 4,194,304. The loop below writes
  // this block 256 times for 1 GiB, so a pass is broken off at each block's end.
  Block.resize(size_t{4} << 20);
  bool Ok = true;
  for (int64_t At = 0; At < kSourceSize && Ok; At += static_cast<int64_t>(Block.size())) Ok = WriteFully(Fd, Block.data(), Block.size());
  Ok = close(Fd) == 0 && Ok;
  return Ok ? "" : Errno("write");
}

// Key is compared as text, T.Key being a std::string. The pointer is into Times and holds while
// that vector is unchanged.
const TCopyTimes* Find(const std::vector<TCopyTimes>& Times, const char* Key) {
  for (const TCopyTimes& T : Times)
    if (T.Key == Key) return &T;
  return nullptr;
}

}  // namespace

std::vector<TCopyVerdict> JudgeCopy(const std::vector<TCopyTimes>& Times) {
  std::vector<TCopyVerdict> Verdicts;
  const TCopyTimes* Subject = Find(Times, "face_async");
  for (const auto& [Key, Limit] : {std::pair<const char*, double>{"face_sync", 1.0}, {"plain", CopyPlainLimit}}) {
    const TCopyTimes* Ref = Find(Times, Key);
    TCopyVerdict V;
    char Text[160];
    std::snprintf(Text, sizeof Text, "%s <= %.2f x %s", Subject != nullptr ? Subject->Name.c_str() : "face_async",
                  Limit, Ref != nullptr ? Ref->Name.c_str() : Key);
    V.Text = Text;
    // The medians are taken only of lists that have entries, and a reference median of 0 gives no
    // verdict instead of a division by zero.
    V.Known = Subject != nullptr && Ref != nullptr && Subject->Ok && Ref->Ok && !Subject->Ms.empty() &&
              !Ref->Ms.empty() && Median(Ref->Ms) > 0;
    if (V.Known) {
      V.Measured = Median(Subject->Ms) / Median(Ref->Ms);
      std::vector<double> Ratios;
      // Pairs the times of the same round. With 100, 210, 110 against 100, 200, 100 the medians
      // give 110 / 100 = 1.10, while the ratios 1.00, 1.05, 1.10 have the median 1.05. Holds goes
      // by the first figure.
      for (size_t R = 0; R < std::min(Subject->Ms.size(), Ref->Ms.size()); ++R)
        if (Ref->Ms[R] > 0) Ratios.push_back(Subject->Ms[R] / Ref->Ms[R]);
      V.PerRound = Ratios.empty() ? 0 : Median(Ratios);
      V.Holds = V.Measured <= Limit;
    }
    Verdicts.push_back(V);
  }
  return Verdicts;
}

int RunCopyJob(int32_t Rounds, const std::vector<std::string>& Only) {
  const std::string Error = EnsureSource();
  if (!Error.empty()) {
    std::fprintf(stderr, "brimbench: %s: %s\n", kSource, Error.c_str());
    return 1;
  }
  int64_t SourceSize = 0;
  uint64_t SourceHash = 0;
  std::string HashError;
  // Besides giving the hash to compare with, this reads the whole source, which brings a source
  // kept from an earlier run into the page cache.
  if (!HashFile(kSource, SourceSize, SourceHash, HashError)) {
    std::fprintf(stderr, "brimbench: %s\n", HashError.c_str());
    return 1;
  }
  std::vector<const TCopyContender*> List;
  std::vector<TCopyTimes> Times;
  for (const TCopyContender& C : kContenders) {
    bool Take = Only.empty();
    for (const std::string& K : Only) Take = Take || K == C.Key;
    if (!Take) continue;
    List.push_back(&C);
    // List and Times grow together, so one index means the same contender in both.
    Times.push_back({C.Key, C.Name, {}, true});
  }
  std::printf("copy: %d rounds of %lld bytes, the source in the page cache\n", Rounds,
              static_cast<long long>(SourceSize));
  for (int32_t Round = 1; Round <= Rounds; ++Round) {
    for (size_t Step = 0; Step < List.size(); ++Step) {
      // Each round starts one contender later: with five, round 1 runs 0 1 2 3 4 and round 2 runs
      // 1 2 3 4 0. No contender always follows the same start of a round.
      const size_t I = (Step + static_cast<size_t>(Round - 1)) % List.size();
      // Removed outside the timed part, so that each contender creates its file and none pays for
      // truncating an old one.
      unlink(kCopy);
      const double Cached = ResidentShare(kSource);
      const auto Run = List[I]->Run;
      const TChildResult R = RunInChild([Run] { return Run(); });
      std::string Check = R.Outcome.Ok ? "" : R.Outcome.Detail;
      if (Check.empty()) {
        int64_t Size = 0;
        uint64_t Hash = 0;
        // On failure HashFile has put its reason in Check, so nothing is left to do.
        if (!HashFile(kCopy, Size, Hash, Check))
          ;
        else if (Size != SourceSize || Hash != SourceHash)
          Check = "the copy differs (" + std::to_string(Size) + " bytes)";
      }
      unlink(kCopy);
      // One bad round marks the contender as failed for good. Its time is still stored, which
      // keeps the rounds aligned by index.
      Times[I].Ok = Times[I].Ok && Check.empty();
      Times[I].Ms.push_back(static_cast<double>(R.Outcome.ElapsedNs) / 1e6);
      std::printf("  round %d  %-48s %9.1f ms  source %3.0f%% cached  %s\n", Round, List[I]->Name, Times[I].Ms.back(),
                  Cached * 100, Check.empty() ? "ok" : ("FAIL: " + Check).c_str());
      std::fflush(stdout);
    }
  }
  const TCopyTimes* Plain = Find(Times, "plain");
  std::printf("\ncopy of 1 GiB: %d interleaved rounds, medians (ratio to the plain loop)\n", Rounds);
  for (const TCopyTimes& T : Times) {
    const double Med = Median(T.Ms);
    const auto [Min, Max] = std::minmax_element(T.Ms.begin(), T.Ms.end());
    std::printf("  %-48s %9.1f ms  (%.1f to %.1f)  %6.2f  %s\n", T.Name.c_str(), Med, *Min, *Max,
                Plain != nullptr && Median(Plain->Ms) > 0 ? Med / Median(Plain->Ms) : 0.0, T.Ok ? "ok" : "FAILED");
  }
  std::printf("\nCopy targets (medians of this run; per round: the median of the same round's ratios):\n");
  for (const TCopyVerdict& V : JudgeCopy(Times)) {
    if (!V.Known)
      std::printf("  unknown  %s\n", V.Text.c_str());
    else
      std::printf("  %-7s  %s: %.3f (per round %.3f)\n", V.Holds ? "holds" : "MISSED", V.Text.c_str(), V.Measured,
                  V.PerRound);
  }
  for (const TCopyTimes& T : Times)
    if (!T.Ok) return 3;
  return 0;
}
