/*
 * Turns finished small-file runs into a console table, a CSV file, a Markdown file and a verdict
 * for each library contender. JudgeSmallFiles compares medians with the plain loop of the same
 * shape and half; ReportSmallFiles calls it first, then walks the runs once and feeds all three
 * outputs from the same figures. A file that cannot be opened is left out while the other outputs
 * carry on, and the returned string tells of the trouble.
 */
#include "bench/SmallFilesReport.h"

#include <cstdio>

namespace {

// These must match the keys in SmallFilesContenders, or FindKey comes back empty and the verdicts
// turn unknown.
const char* PlainKey(TJobKind Job) { return Job == TJobKind::Write ? "plain_write" : "plain_read"; }

// Null when the plain loop was not among the selected contenders. The pointer leads into List and
// lasts only while List is unchanged.
const TContenderResults* FindKey(const std::vector<TContenderResults>& List, const char* Key) {
  for (const TContenderResults& C : List)
    if (C.Contender.Key == Key) return &C;
  return nullptr;
}

// 1,000 files in 250 ms give 4,000 files per second; a time of zero gives 0 instead of a division
// by zero.
double FilesPerSecond(const TSmallFilesShape& Shape, double Ms) { return Ms > 0 ? Shape.Files / (Ms / 1e3) : 0; }

// Can be negative, since the baseline is itself a median of measured children; the tables
// therefore print the sign.
double PeakOverMiB(const TContenderResults& C, int64_t BaselineKiB) {
  return static_cast<double>(C.PeakKiB() - BaselineKiB) / 1024.0;
}

}  // namespace

std::vector<TSmallFilesVerdict> JudgeSmallFiles(const std::vector<TSmallFilesRun>& Runs) {
  std::vector<TSmallFilesVerdict> Verdicts;
  for (const TSmallFilesRun& Run : Runs) {
    for (const auto* List : {&Run.Write, &Run.Read}) {
      if (List->empty()) continue;
      // One list holds contenders of a single job, so its first entry tells which plain loop to
      // look for.
      const TContenderResults* Plain = FindKey(*List, PlainKey(List->front().Contender.Job));
      for (const TContenderResults& C : *List) {
        if (C.Contender.Role != TContenderRole::Library) continue;
        TSmallFilesVerdict V;
        char Limit[16];
        std::snprintf(Limit, sizeof(Limit), "%.2f", SmallFilesLimit);
        V.Text = Run.Shape.Label + ": " + C.Contender.Name + " <= " + Limit + " x " +
                 (Plain != nullptr ? Plain->Contender.Name : std::string("the plain loop"));
        // The null test has to come first, and the last test guards the division below. A failed
        // round on either side leaves the verdict unknown, because the time of a wrong result
        // proves nothing.
        V.Known = Plain != nullptr && Plain->AllOk() && C.AllOk() && Plain->MedianMs() > 0;
        if (V.Known) {
          // With the limit at 1.2, 590 ms against 500 ms is 1.18 and holds, while 610 ms is 1.22
          // and does not.
          V.Measured = C.MedianMs() / Plain->MedianMs();
          V.Holds = V.Measured <= SmallFilesLimit;
        }
        // Unknown verdicts are added too, so a target that could not be judged still appears in
        // the report.
        Verdicts.push_back(V);
      }
    }
  }
  return Verdicts;
}

std::string ReportSmallFiles(const std::vector<TSmallFilesRun>& Runs, int64_t BaselineKiB, const std::string& Csv,
                             const std::string& Md) {
  const std::vector<TSmallFilesVerdict> Verdicts = JudgeSmallFiles(Runs);
  FILE* M = std::fopen(Md.c_str(), "w");
  FILE* C = std::fopen(Csv.c_str(), "w");
  std::string Error;
  if (M == nullptr) Error = Md + ": cannot create";
  if (C == nullptr) Error = Csv + ": cannot create";
  if (C != nullptr) std::fputs("shape,job,contender,key,role,round,ms,files_per_s,peak_over_baseline_kib,ok\n", C);
  // RunSmallFiles gives all its lists the same number of rounds, so any list that is not empty
  // will do.
  size_t Rounds = 0;
  for (const TSmallFilesRun& Run : Runs)
    for (const auto* List : {&Run.Write, &Run.Read})
      if (!List->empty()) Rounds = List->front().Rounds.size();
  if (M != nullptr)
    std::fprintf(M,
                 "Medians of %zu interleaved rounds, files in the page cache; peak memory over a child that does "
                 "nothing.\n\n"
                 "| shape | job | contender | median ms | files/s | x plain loop | peak MiB | check |\n"
                 "|---|---|---|---:|---:|---:|---:|---|\n",
                 Rounds);
  std::printf("\nSmall files (median of the rounds, files per second):\n");
  for (const TSmallFilesRun& Run : Runs) {
    for (const auto* List : {&Run.Write, &Run.Read}) {
      if (List->empty()) continue;
      const TJobKind Job = List->front().Contender.Job;
      const char* JobText = Job == TJobKind::Write ? "write" : "read";
      const TContenderResults* Plain = FindKey(*List, PlainKey(Job));
      const double PlainMs = Plain != nullptr ? Plain->MedianMs() : 0;
      for (const TContenderResults& X : *List) {
        const double Ms = X.MedianMs();
        // The plain loop's own row shows 1.00; without a plain loop the column shows 0.00.
        const double Ratio = PlainMs > 0 ? Ms / PlainMs : 0;
        const double Peak = PeakOverMiB(X, BaselineKiB);
        std::printf("  %-16s %-5s %-36s %9.1f ms %9.0f files/s %6.2f x plain  %+6.2f MiB  %s\n",
                    Run.Shape.Label.c_str(), JobText, X.Contender.Name.c_str(), Ms, FilesPerSecond(Run.Shape, Ms),
                    Ratio, Peak, X.AllOk() ? "ok" : "FAILED");
        if (M != nullptr)
          std::fprintf(M, "| %s | %s | %s | %.1f | %.0f | %.2f | %+.2f | %s |\n", Run.Shape.Label.c_str(), JobText,
                       X.Contender.Name.c_str(), Ms, FilesPerSecond(Run.Shape, Ms), Ratio, Peak,
                       X.AllOk() ? "ok" : "FAILED");
        // The console and Markdown rows are already out, so this skips only the CSV part.
        if (C == nullptr) continue;
        for (const TRoundResult& R : X.Rounds) {
          const double RoundMs = static_cast<double>(R.Child.Outcome.ElapsedNs) / 1e6;
          // Shape and contender are quoted because they can hold commas, as in "10,000 x 64 KiB".
          std::fprintf(C, "\"%s\",%s,\"%s\",%s,%s,%d,%.3f,%.1f,%lld,%d\n", Run.Shape.Label.c_str(), JobText,
                       X.Contender.Name.c_str(), X.Contender.Key.c_str(), RoleName(X.Contender.Role), R.Round,
                       RoundMs, FilesPerSecond(Run.Shape, RoundMs),
                       static_cast<long long>(R.Child.PeakKiB - BaselineKiB), R.Ok ? 1 : 0);
        }
        // The summary row has the word median in place of a round number, so a script must filter
        // it out before averaging. Its peak is the largest of the rounds, not their median.
        std::fprintf(C, "\"%s\",%s,\"%s\",%s,%s,median,%.3f,%.1f,%lld,%d\n", Run.Shape.Label.c_str(), JobText,
                     X.Contender.Name.c_str(), X.Contender.Key.c_str(), RoleName(X.Contender.Role), Ms,
                     FilesPerSecond(Run.Shape, Ms), static_cast<long long>(X.PeakKiB() - BaselineKiB),
                     X.AllOk() ? 1 : 0);
      }
    }
  }
  std::printf("\nSmall-files targets (medians of this run):\n");
  if (M != nullptr) std::fputs("\n| Target | Measured | Limit | |\n|---|---:|---:|---|\n", M);
  for (const TSmallFilesVerdict& V : Verdicts) {
    // An unknown verdict prints no ratio, since Measured is then still its initial 0.
    if (V.Known)
      std::printf("  %-8s %s: %.3f (limit %.3f)\n", V.Holds ? "holds" : "MISSED", V.Text.c_str(), V.Measured,
                  SmallFilesLimit);
    else
      std::printf("  %-8s %s\n", "unknown", V.Text.c_str());
    if (M == nullptr) continue;
    if (V.Known)
      std::fprintf(M, "| %s | %.3f | %.3f | %s |\n", V.Text.c_str(), V.Measured, SmallFilesLimit,
                   V.Holds ? "holds" : "missed");
    else
      std::fprintf(M, "| %s | | | unknown |\n", V.Text.c_str());
  }
  // The error flag is read before fclose, after which the stream is gone. fclose stands first in
  // the test so that it always runs, and it can itself fail on the last buffered bytes.
  for (FILE* F : {M, C}) {
    if (F == nullptr) continue;
    const bool Bad = std::ferror(F) != 0;
    if (std::fclose(F) != 0 || Bad) Error = "the small-files report: write failed";
  }
  return Error;
}
