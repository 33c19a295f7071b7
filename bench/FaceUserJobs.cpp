/*
 * Times two jobs a user's program might do, writing log lines and reading a file with very long
 * lines, through the C++ face and through other means. RunFaceUserJob prepares the job and hands a
 * list of contenders to Run, which starts a child for each contender-round and gathers times and
 * memory peaks. The log job is checked in the parent, by comparing the written file's size and
 * hash with those of ExpectedLog. The long-line contenders compare their own totals with
 * ExpectedLong inside the child. The log routines and ExpectedLog must therefore agree on every
 * byte of a line.
 */
#include "bench/FaceUserJobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(BRIMBENCH_HAVE_FMT)
#include <fmt/os.h>
#endif

#include "bench/ChildRun.h"
#include "bench/Clock.h"
#include "bench/JobOutcome.h"
#include "bench/Results.h"
#include "bench/UserCompany.h"
#include <Brimsels/stream/Stream.h>

namespace {

constexpr const char* kLogName = "brimbench_log.txt";
constexpr const char* kLongName = "brimbench_long.txt";
// The title that RunFaceUserJob passes for the log job states this count as text and must change
// with it.
constexpr int32_t kLogLines = 10000000;

// The pieces of log line N.
constexpr const char* kLevels[3] = {"INFO", "WARN", "DEBUG"};
// The product wraps at 32 bits, which is defined for unsigned values: N = 1 gives 7919, while N =
// 542,363 wraps and gives 5301. The result stays below 100000, at most 5 digits.
inline uint32_t UserOf(uint32_t N) { return N * 7919u % 100000u; }
inline uint32_t MsOf(uint32_t N) { return N % 1000u; }

struct TUserContender {
  const char* Name;
  TJobOutcome (*Run)();
  std::string (*Check)() = nullptr;  // the parent's own check after the child: "" when it passes
};

// --- log lines ------------------------------------------------------------

TJobOutcome LogFaceWriter() {
  const int64_t T0 = NowNs();
  Brimsels::writer W(kLogName);
  for (uint32_t N = 1; N <= kLogLines; ++N) {
    W.write_int(N);
    W.write(' ');
    W.write(std::string_view(kLevels[N % 3]));
    W.write(std::string_view(" user="));
    W.write_int(UserOf(N));
    W.write(std::string_view(" took "));
    W.write_int(MsOf(N));
    W.write_line(" ms");
  }
  W.close();
  return Timed(T0, true, 0, "");
}

TJobOutcome LogFaceCursor() {
  const int64_t T0 = NowNs();
  Brimsels::writer W(kLogName);
  {
    // The inner block ends the cursor's life before the writer it came from is closed.
    Brimsels::write_cursor C = W.cursor();
    for (uint32_t N = 1; N <= kLogLines; ++N) {
      C.write_int(N);
      C.write(' ');
      C.write(std::string_view(kLevels[N % 3]));
      C.write(std::string_view(" user="));
      C.write_int(UserOf(N));
      C.write(std::string_view(" took "));
      C.write_int(MsOf(N));
      C.write_line(" ms");
    }
  }
  W.close();
  return Timed(T0, true, 0, "");
}

#if defined(BRIMBENCH_HAVE_FMT)
TJobOutcome LogFmt() {
  const int64_t T0 = NowNs();
  auto Out = fmt::output_file(kLogName);
  for (uint32_t N = 1; N <= kLogLines; ++N)
    Out.print("{} {} user={} took {} ms\n", N, kLevels[N % 3], UserOf(N), MsOf(N));
  Out.close();
  return Timed(T0, true, 0, "");
}
#endif

TJobOutcome LogStdio() {
  const int64_t T0 = NowNs();
  FILE* F = std::fopen(kLogName, "wb");
  if (F == nullptr) return Timed(T0, false, 0, Errno("fopen"));
  for (uint32_t N = 1; N <= kLogLines; ++N)
    std::fprintf(F, "%u %s user=%u took %u ms\n", N, kLevels[N % 3], UserOf(N), MsOf(N));
  // fclose writes out what is still buffered, so it belongs to the timed work and its result
  // decides the outcome.
  const bool Ok = std::fclose(F) == 0;
  return Timed(T0, Ok, 0, Ok ? "" : Errno("fclose"));
}

TJobOutcome LogHandBuffer() {
  const int64_t T0 = NowNs();
  const int Fd = ::open(kLogName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return Timed(T0, false, 0, Errno("open"));
  constexpr size_t kBlock = 256 * 1024;
  // The extra 256 bytes take the end of a line that crosses the block. A line has at most 8 + 1 +
  // 5 + 6 + 5 + 6 + 3 + 4 = 38 bytes and starts before kBlock, so it ends at most 37 bytes past
  // it. A longer line format must still fit.
  static char Buf[kBlock + 256];
  char* P = Buf;
  bool Ok = true;
  // Put makes no bounds check; it relies on the spare room behind the block.
  const auto Put = [&](std::string_view S) {
    std::memcpy(P, S.data(), S.size());
    P += S.size();
  };
  for (uint32_t N = 1; N <= kLogLines; ++N) {
    P = std::to_chars(P, P + 16, N).ptr;
    *P++ = ' ';
    Put(kLevels[N % 3]);
    Put(" user=");
    P = std::to_chars(P, P + 16, UserOf(N)).ptr;
    Put(" took ");
    P = std::to_chars(P, P + 16, MsOf(N)).ptr;
    Put(" ms\n");
    if (P >= Buf + kBlock) {
      // Writes exactly one block. A short write counts as a failure, and after a failure the later
      // writes are skipped while the formatting goes on.
      Ok = Ok && ::write(Fd, Buf, kBlock) == static_cast<ssize_t>(kBlock);
      const size_t Over = static_cast<size_t>(P - (Buf + kBlock));
      // Carries the tail to the front: a line that ends 20 bytes past the block leaves Over = 20,
      // and the next line starts at Buf + 20. The regions cannot overlap, as Over is far smaller
      // than kBlock.
      std::memcpy(Buf, Buf + kBlock, Over);
      P = Buf + Over;
    }
  }
  const auto Rest = static_cast<size_t>(P - Buf);
  Ok = Ok && ::write(Fd, Buf, Rest) == static_cast<ssize_t>(Rest);
  Ok = ::close(Fd) == 0 && Ok;
  return Timed(T0, Ok, 0, Ok ? "" : Errno("write"));
}

// The log's bytes, made the plain way, and their hash.
uint64_t Fnv(const char* P, size_t N, uint64_t H) {
  // H carries the state from call to call, so the hash does not depend on how the bytes are cut.
  // ExpectedLog feeds single lines and SumOfFile blocks of up to 1 MiB. The cast keeps a signed
  // char from spreading its sign into the upper bits.
  for (size_t I = 0; I < N; ++I) H = (H ^ static_cast<uint8_t>(P[I])) * 0x100000001b3ull;
  return H;
}

struct TFileSum {
  int64_t Size = 0;
  uint64_t Hash = 0xcbf29ce484222325ull;
};

TFileSum ExpectedLog() {
  TFileSum S;
  char Line[96];
  for (uint32_t N = 1; N <= kLogLines; ++N) {
    const int L = std::snprintf(Line, sizeof Line, "%u %s user=%u took %u ms\n", N, kLevels[N % 3], UserOf(N), MsOf(N));
    S.Hash = Fnv(Line, static_cast<size_t>(L), S.Hash);
    S.Size += L;
  }
  return S;
}

TFileSum SumOfFile(const char* Name) {
  TFileSum S;
  // A size of -1 tells a file that could not be opened from an empty one, and matches no expected
  // size.
  S.Size = -1;
  const int Fd = ::open(Name, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return S;
  S.Size = 0;
  std::vector<char> Buf(1 << 20);
  for (;;) {
    const ssize_t N = ::read(Fd, Buf.data(), Buf.size());
    if (N <= 0) break;
    S.Hash = Fnv(Buf.data(), static_cast<size_t>(N), S.Hash);
    S.Size += N;
  }
  ::close(Fd);
  return S;
}

// --- long lines -----------------------------------------------------------

// Lines of 200, 100, 50 and 25 MiB among 1,000,000 short ones.
constexpr int64_t kLongLengths[4] = {200 << 20, 100 << 20, 50 << 20, 25 << 20};
// Must be divisible by 4: MakeLongFile writes a quarter of it four times, while ExpectedLong
// counts the whole.
constexpr int32_t kShortLines = 1000000;  // "12345\n" each, a quarter before each long line

struct TLineSum {
  int64_t Lines = 0;
  int64_t Bytes = 0;  // of the lines, without their ends
  bool operator==(const TLineSum&) const = default;
};

// Worked out from the constants without reading the file: 1,000,004 lines and 5,000,000 +
// 393,216,000 = 398,216,000 bytes.
TLineSum ExpectedLong() {
  TLineSum S;
  S.Lines = kShortLines + 4;
  S.Bytes = int64_t{kShortLines} * 5;
  for (const int64_t L : kLongLengths) S.Bytes += L;
  return S;
}

std::string MakeLongFile() {
  FILE* F = std::fopen(kLongName, "wb");
  if (F == nullptr) return Errno("fopen");
  const std::string Chunk(1 << 20, 'L');
  for (const int64_t L : kLongLengths) {
    for (int32_t I = 0; I < kShortLines / 4; ++I) std::fputs("12345\n", F);
    // Writes the line in pieces of 1 MiB, so the parent does not hold 200 MiB from which later
    // children would be forked. The min below cuts the last piece when a length is no multiple of
    // 1 MiB.
    for (int64_t Left = L; Left > 0; Left -= static_cast<int64_t>(Chunk.size()))
      std::fwrite(Chunk.data(), 1, static_cast<size_t>(std::min<int64_t>(Left, static_cast<int64_t>(Chunk.size()))), F);
    std::fputc('\n', F);
  }
  return std::fclose(F) == 0 ? "" : Errno("fclose");
}

TJobOutcome Checked(int64_t T0, const TLineSum& Got) {
  const bool Ok = Got == ExpectedLong();
  return Timed(T0, Ok, Got.Bytes, Ok ? "" : std::to_string(Got.Lines) + " lines, " + std::to_string(Got.Bytes) + " bytes");
}

TJobOutcome LongFaceLines() {
  const int64_t T0 = NowNs();
  TLineSum S;
  // Each Line is one contiguous view, so even the 200 MiB line arrives in one piece.
  for (std::string_view Line : Brimsels::lines(kLongName, Brimsels::line_end::lf)) {
    ++S.Lines;
    S.Bytes += static_cast<int64_t>(Line.size());
  }
  return Checked(T0, S);
}

// The parent's look at the long file after the face's child: its size as
// std::filesystem sees it, and its first line read with lines() once more, as
// a user's program walks lines in more than one place (see UserCompany.h).
// It runs in a child of its own, so that the parent starts no reader's worker
// that later children would be forked with.
std::string LongFaceFileCheck() {
  const TChildResult R = RunInChild([] {
    TJobOutcome O;
    const TLineSum Want = ExpectedLong();
    // Every line ends in one LF, so the file's size is the line bytes plus the line count:
    // 398,216,000 + 1,000,004 = 399,216,004.
    std::string Why = CheckFileThere(".", kLongName, static_cast<std::uintmax_t>(Want.Bytes + Want.Lines));
    if (Why.empty()) {
      // Stands as the reason when the loop below gets no line at all.
      Why = "no first line";
      for (std::string_view Line : Brimsels::lines(kLongName, Brimsels::line_end::lf)) {
        Why = Line == "12345" ? "" : "the first line is not 12345";
        break;
      }
    }
    O.Ok = Why.empty();
    O.SetDetail(Why);
    return O;
  });
  return R.Outcome.Ok ? "" : R.Outcome.Detail[0] != '\0' ? std::string(R.Outcome.Detail) : "the check died";
}

// A bound for the readers: it finds the line ends but does not put a line together, so its memory
// stays at one block however long the line is.
TJobOutcome LongMemchrWalk() {
  const int64_t T0 = NowNs();
  const int Fd = ::open(kLongName, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Timed(T0, false, 0, Errno("open"));
  std::vector<char> Buf(256 * 1024);
  TLineSum S;
  int64_t Open = 0;  // the length of the line begun in an earlier block
  for (;;) {
    const ssize_t N = ::read(Fd, Buf.data(), Buf.size());
    if (N <= 0) break;
    const char* P = Buf.data();
    const char* const End = P + N;
    // With P at End the length is 0 and memchr returns null, which ends the walk of this block.
    while (const char* Lf = static_cast<const char*>(std::memchr(P, '\n', static_cast<size_t>(End - P)))) {
      ++S.Lines;
      // Adds the part from earlier blocks: with "123" at the end of one block and "45" and an LF
      // at the start of the next, Open is 3 and Lf - P is 2, giving 5.
      S.Bytes += Open + (Lf - P);
      Open = 0;
      P = Lf + 1;
    }
    Open += End - P;
  }
  ::close(Fd);
  // Counts a last line without an LF, as std::getline does. MakeLongFile ends the file with an LF,
  // so Open is 0 here for a whole file.
  if (Open > 0) {
    ++S.Lines;
    S.Bytes += Open;
  }
  return Checked(T0, S);
}

TJobOutcome LongGetline() {
  const int64_t T0 = NowNs();
  std::ifstream In(kLongName, std::ios::binary);
  std::string Line;
  TLineSum S;
  // Line is reused and grows to hold the longest line, so this contender's peak includes that
  // storage.
  while (std::getline(In, Line)) {
    ++S.Lines;
    S.Bytes += static_cast<int64_t>(Line.size());
  }
  return Checked(T0, S);
}

// List must not be empty, as its first entry is the base of the ratios. Output names the file a
// contender writes, or is null for a read job; Want may be set only together with Output.
int Run(const std::vector<TUserContender>& List, int32_t Rounds, const char* Title, const char* Output,
        const TFileSum* Want) {
  // A child that does nothing: its peak is what every child starts with.
  const int64_t Baseline = RunInChild([] {
                             TJobOutcome O;
                             O.Ok = true;
                             return O;
                           }).PeakKiB;
  std::vector<std::vector<double>> Ms(List.size());
  std::vector<int64_t> Peak(List.size(), 0);
  bool AllOk = true;
  for (int32_t Round = 1; Round <= Rounds; ++Round) {
    for (size_t Step = 0; Step < List.size(); ++Step) {
      // Turns the starting contender by one each round: with three, 0 1 2, then 1 2 0, then 2 0 1.
      const size_t I = (Step + static_cast<size_t>(Round - 1)) % List.size();
      if (Output != nullptr) ::unlink(Output);
      const auto Job = List[I].Run;
      TChildResult R = RunInChild([Job] { return Job(); });
      std::string Check = R.Outcome.Ok ? "" : R.Outcome.Detail;
      // The contender's own check waits for a good outcome, so it cannot replace the child's
      // reason for failing.
      if (Check.empty() && List[I].Check != nullptr) Check = List[I].Check();
      if (R.Outcome.Ok && Want != nullptr) {
        const TFileSum Got = SumOfFile(Output);
        if (Got.Size != Want->Size || Got.Hash != Want->Hash)
          Check = "the file differs (" + std::to_string(Got.Size) + " bytes)";
      }
      if (Output != nullptr) ::unlink(Output);
      AllOk = AllOk && Check.empty();
      Ms[I].push_back(static_cast<double>(R.Outcome.ElapsedNs) / 1e6);
      // Memory is kept as the largest round, unlike the time, which is a median. Starting from 0,
      // a child that stays below the baseline shows 0 in the summary.
      Peak[I] = std::max(Peak[I], R.PeakKiB - Baseline);
      std::printf("  round %d  %-40s %9.1f ms  peak %8.2f MiB  %s\n", Round, List[I].Name, Ms[I].back(),
                  static_cast<double>(R.PeakKiB - Baseline) / 1024.0, Check.empty() ? "ok" : ("FAIL: " + Check).c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\n%s: %d interleaved rounds, medians (ratio to the first contender)\n", Title, Rounds);
  const double Ref = Median(Ms[0]);
  for (size_t I = 0; I < List.size(); ++I)
    std::printf("  %-40s %9.1f ms  %6.2f  peak %8.2f MiB\n", List[I].Name, Median(Ms[I]), Median(Ms[I]) / Ref,
                static_cast<double>(Peak[I]) / 1024.0);
  return AllOk ? 0 : 3;
}

}  // namespace

int RunFaceUserJob(const char* Job, int32_t Rounds) {
  // Any name other than "log" runs the long-line job.
  if (std::strcmp(Job, "log") == 0) {
    const std::vector<TUserContender> List = {
        {"C++ face: writer", LogFaceWriter},
        {"C++ face: write_cursor", LogFaceCursor},
#if defined(BRIMBENCH_HAVE_FMT)
        {"{fmt}: output_file::print", LogFmt},
#endif
        {"stdio: fprintf", LogStdio},
        {"hand-made 256 KiB buffer + write(2)", LogHandBuffer},
    };
    // Worked out once, before the first child, and used for all rounds.
    const TFileSum Want = ExpectedLog();
    return Run(List, Rounds, "log lines (10,000,000)", kLogName, &Want);
  }
  const std::string Error = MakeLongFile();
  if (!Error.empty()) {
    std::fprintf(stderr, "brimbench: %s\n", Error.c_str());
    return 1;
  }
  const std::vector<TUserContender> List = {
      {"C++ face: lines(lf)", LongFaceLines, LongFaceFileCheck},
      {"floor: memchr walk over read(2) blocks", LongMemchrWalk},
      {"std::ifstream + std::getline", LongGetline},
  };
  // The file is read warm: it was just written.
  const int Status = Run(List, Rounds, "long lines (200, 100, 50, 25 MiB)", nullptr, nullptr);
  ::unlink(kLongName);
  // The status is returned after the file is removed, so a run with failed checks leaves no long
  // file behind either.
  return Status;
}
