/*
 * Turns one run's results and target verdicts into a console report, Markdown tables and a CSV
 * file. The console and Markdown forms set each median against a reference contender that is
 * looked up by key in the run, while the CSV keeps the figures of each round and leaves ratios to
 * its reader. The functions only read the results, and the two file writers return an empty string
 * on success or the reason for the failure.
 */
#include "bench/Report.h"

#include <cstdio>
#include <string>
#include <tuple>

const char* RoleName(TContenderRole Role) {
  switch (Role) {
    case TContenderRole::Library: return "library";
    case TContenderRole::Program: return "program";
    case TContenderRole::Peer: return "peer";
    case TContenderRole::Floor: return "floor";
  }
  return "?";
}

namespace {

const char* JobName(TJobKind Job) { return Job == TJobKind::Write ? "write" : "read"; }

// A floor's median fastest-of-three, "-" for a contender timed once only.
std::string BestOf(const TContenderResults& C) {
  // The median is 0 unless every round reported a fastest time, so a single round without one is
  // enough to show "-".
  const double Ms = C.MedianBestOfMs();
  if (Ms <= 0) return "-";
  char Buf[32];
  std::snprintf(Buf, sizeof(Buf), "%.1f", Ms);
  return Buf;
}

// The ratio is a contender's median over the reference's: 300 ms against 200 ms prints 1.50, and a
// lower figure is faster. When the reference did not run or has a zero median, the column prints
// 0.00 instead of dividing by zero. An empty list prints nothing, not even its title.
void PrintJob(const TRunResults& Run, const std::vector<TContenderResults>& List, const char* Title,
              const char* RatioKey, const char* RatioName) {
  if (List.empty()) return;
  const TContenderResults* Ref = Run.Find(RatioKey);
  const double RefMs = Ref != nullptr ? Ref->MedianMs() : 0;
  std::printf("\n%s\n", Title);
  std::printf("  %-44s %9s %9s %9s %9s %10s %10s  %s\n", "contender", "median ms", "min ms", "max ms", RatioName,
              "peak MiB", "best-of-3", "check");
  for (const TContenderResults& C : List) {
    const double Ms = C.MedianMs();
    const double Peak = static_cast<double>(Run.PeakOverBaselineKiB(C)) / 1024.0;
    std::string Check = "ok";
    // Each failure overwrites the one before, so the last failed round is the one shown.
    for (const TRoundResult& R : C.Rounds)
      if (!R.Ok) Check = "FAIL round " + std::to_string(R.Round) + ": " + R.Check;
    std::printf("  %-44s %9.1f %9.1f %9.1f %9.2f %+10.2f %10s  %s\n", C.Contender.Name.c_str(), Ms, C.MinMs(),
                C.MaxMs(), RefMs > 0 ? Ms / RefMs : 0.0, Peak, BestOf(C).c_str(), Check.c_str());
  }
}

// Quotes a field only when it holds a comma, a quote or a newline, and doubles the quotes inside:
// 5" disk becomes "5"" disk". Last ends the row with a newline in place of the comma, so exactly
// one field per row must set it.
void CsvField(FILE* F, const std::string& S, bool Last = false) {
  bool Quote = S.find_first_of(",\"\n") != std::string::npos;
  if (Quote) {
    std::fputc('"', F);
    for (char C : S) {
      if (C == '"') std::fputc('"', F);
      std::fputc(C, F);
    }
    std::fputc('"', F);
  } else {
    std::fputs(S.c_str(), F);
  }
  std::fputc(Last ? '\n' : ',', F);
}

}  // namespace

void PrintReport(const TRunResults& Run, const std::vector<TTargetVerdict>& Verdicts) {
  std::printf("\nbrimbench: %d interleaved rounds, medians; peak memory is a child's rise in ru_maxrss over "
              "that of a child that does nothing (%.2f MiB)\n",
              Run.Rounds, static_cast<double>(Run.BaselineKiB) / 1024.0);
  for (const std::string& Line : Run.Machine) std::printf("  %s\n", Line.c_str());
  std::printf("  overlapped I/O back end: %s\n", Run.IoBackend.c_str());
  // The keys "stdio" here and "mmap" below must equal the Key of a contender, or the ratio column
  // shows only 0.00; WriteMarkdown repeats both, so a renamed key has to change there too.
  PrintJob(Run, Run.Write, "Write job: 107,646,000 bytes from 44,000,000 pieces", "stdio", "x stdio");
  PrintJob(Run, Run.Read, "Read job: sum of correct_file.txt from a cold page cache", "mmap", "x mmap");
  std::printf("\nTargets (medians of this run; per round: the median of the same round's ratios):\n");
  // A verdict that is not known has no figures to print, and a per-round median is shown only when
  // it is above zero.
  for (const TTargetVerdict& V : Verdicts) {
    if (!V.Known)
      std::printf("  %-8s %s\n", "unknown", V.Text.c_str());
    else if (V.PerRound > 0)
      std::printf("  %-8s %s: %.3f (limit %.3f; per round %.3f)\n", V.Holds ? "holds" : "MISSED", V.Text.c_str(),
                  V.Measured, V.Limit, V.PerRound);
    else
      std::printf("  %-8s %s: %.3f (limit %.3f)\n", V.Holds ? "holds" : "MISSED", V.Text.c_str(), V.Measured,
                  V.Limit);
  }
}

std::string WriteMarkdown(const TRunResults& Run, const std::vector<TTargetVerdict>& Verdicts,
                          const std::string& FileName) {
  FILE* F = std::fopen(FileName.c_str(), "w");
  if (F == nullptr) return FileName + ": cannot create";
  std::fprintf(F, "Medians of %d interleaved rounds; peak memory over a child that does nothing.\n\n", Run.Rounds);
  // The tuples hold pointers, so the result lists are not copied; both have the same type, which
  // the braced list needs for the loop to compile.
  for (const auto& [List, RefKey, RefName] :
       {std::tuple{&Run.Write, "stdio", "x stdio"}, std::tuple{&Run.Read, "mmap", "x mmap"}}) {
    if (List->empty()) continue;
    const TContenderResults* Ref = Run.Find(RefKey);
    const double RefMs = Ref != nullptr ? Ref->MedianMs() : 0;
    std::fprintf(F, "| %s job | median ms | %s | peak MiB | check | floor: fastest of 3 ms |\n"
                 "|---|---:|---:|---:|---|---:|\n",
                 JobName(List->front().Contender.Job), RefName);
    for (const TContenderResults& C : *List)
      std::fprintf(F, "| %s | %.1f | %.2f | %+.2f | %s | %s |\n", C.Contender.Name.c_str(), C.MedianMs(),
                   RefMs > 0 ? C.MedianMs() / RefMs : 0.0,
                   static_cast<double>(Run.PeakOverBaselineKiB(C)) / 1024.0, C.AllOk() ? "ok" : "FAILED",
                   BestOf(C).c_str());
    std::fputs("\n", F);
  }
  std::fputs("| Target | Measured | Limit | | per round |\n|---|---:|---:|---|---:|\n", F);
  for (const TTargetVerdict& V : Verdicts) {
    if (V.Known && V.PerRound > 0)
      std::fprintf(F, "| %s | %.3f | %.3f | %s | %.3f |\n", V.Text.c_str(), V.Measured, V.Limit,
                   V.Holds ? "holds" : "missed", V.PerRound);
    else if (V.Known)
      std::fprintf(F, "| %s | %.3f | %.3f | %s | |\n", V.Text.c_str(), V.Measured, V.Limit,
                   V.Holds ? "holds" : "missed");
    else
      std::fprintf(F, "| %s | | | unknown | |\n", V.Text.c_str());
  }
  // The error flag has to be read before fclose, after which F may not be used. The next line
  // calls fclose first in its condition, so the file is closed even when Bad is set, and its own
  // result counts because the last buffered bytes are written there.
  const bool Bad = std::ferror(F) != 0;
  if (std::fclose(F) != 0 || Bad) return FileName + ": write failed";
  return "";
}

std::string WriteCsv(const TRunResults& Run, const std::string& FileName) {
  FILE* F = std::fopen(FileName.c_str(), "w");
  if (F == nullptr) return FileName + ": cannot create";
  std::fputs("job,contender,key,role,round,order,ms,peak_kib,peak_over_baseline_kib,ok,check,fastest_of_3_ms\n", F);
  // One buffer serves all the numbers: CsvField writes the text out before the next snprintf
  // replaces it.
  char Num[64];
  for (const auto* List : {&Run.Write, &Run.Read}) {
    for (const TContenderResults& C : *List) {
      // Round rows and median rows both go through here, which keeps their columns alike. The
      // order of the calls must follow the header line above, so a new column needs a change in
      // both places.
      auto Row = [&](const std::string& Round, const std::string& Order, double Ms, int64_t Peak, bool Ok,
                     const std::string& Check, double BestMs) {
        CsvField(F, JobName(C.Contender.Job));
        CsvField(F, C.Contender.Name);
        CsvField(F, C.Contender.Key);
        CsvField(F, RoleName(C.Contender.Role));
        CsvField(F, Round);
        CsvField(F, Order);
        std::snprintf(Num, sizeof(Num), "%.3f", Ms);
        CsvField(F, Num);
        CsvField(F, std::to_string(Peak));
        // The rise over the idle child, in KiB: a peak of 5120 over a baseline of 3072 gives 2048.
        CsvField(F, std::to_string(Peak - Run.BaselineKiB));
        CsvField(F, Ok ? "1" : "0");
        CsvField(F, Check);
        if (BestMs > 0) std::snprintf(Num, sizeof(Num), "%.3f", BestMs);
        // Without a fastest time the field is empty but still written, since it ends the row.
        CsvField(F, BestMs > 0 ? Num : "", true);
      };
      for (const TRoundResult& R : C.Rounds)
        Row(std::to_string(R.Round), std::to_string(R.Order), static_cast<double>(R.Child.Outcome.ElapsedNs) / 1e6,
            R.Child.PeakKiB, R.Ok, R.Check, static_cast<double>(R.Child.Outcome.BestOfNs) / 1e6);
      // Order and check are blank because they belong to single rounds. The peak in this row is
      // the highest of the rounds and not their median, and ok is 1 only if every round passed.
      Row("median", "", C.MedianMs(), C.PeakKiB(), C.AllOk(), "", C.MedianBestOfMs());
    }
  }
  const bool Bad = std::ferror(F) != 0;
  if (std::fclose(F) != 0 || Bad) return FileName + ": write failed";
  return "";
}
