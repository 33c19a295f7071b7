// brimbench: the peer harness. It does the write job and the read job of the
// two benchmarks on the same data in one run, interleaving the contenders over
// several rounds, each contender-round in its own child process, and reports
// medians, ratios, peak memory and whether the library meets its targets.
//
//   brimbench [--rounds N] [--dir FOLDER] [--out PREFIX] [--job write|read|both]
//             [--only KEY,...] [--no-probe] [--quiet]
//   brimbench --sweep [--sweep-max MIB] [--rounds N] [--dir FOLDER] [--out PREFIX]
//   brimbench --small-files [--rounds N] [--only KEY,...] [--dir FOLDER] [--out PREFIX]
//   brimbench --job log|longline [--rounds N] [--dir FOLDER]
//   brimbench --job copy [--rounds N] [--only KEY,...] [--dir FOLDER]
//
// FOLDER (default ./work) holds correct_file.txt, made there when it is
// missing, and the files the write contenders make and remove.
// PREFIX.csv, PREFIX.svg and PREFIX.md (default ./work/brimbench) get the results.
// KEY is a contender's CSV key. While it runs, a progress line on standard
// error names the round and the contender; a pipe or a file as standard error
// gets none, and --quiet turns it off. The exit status is 3 when a contender failed
// its check. --sweep runs both jobs at sizes from 1 MiB up to MIB (default
// 4096) instead, for the library's methods and two peers of each job, and
// writes PREFIX.csv and PREFIX.svg (throughput against size). --small-files
// runs the many-small-files job instead (10,000 files of 4 KiB and of 64 KiB
// and 1,000 of 1 MiB, written and read) and writes PREFIX.csv and PREFIX.md. --job copy
// copies a 1 GiB file in the page cache by the face, the library, a plain
// loop and cp (keys face_async, face_sync, library, plain, cp).
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/pourtimer/TestData.h"
#include "bench/ChildRun.h"
#include "bench/Content.h"
#include "bench/Contender.h"
#include "bench/CopyJob.h"
#include "bench/FaceUserJobs.h"
#include "bench/MachineInfo.h"
#include "bench/OverlapProbe.h"
#include "bench/PageCache.h"
#include "bench/Progress.h"
#include "bench/Report.h"
#include "bench/Results.h"
#include "bench/SmallFiles.h"
#include "bench/SmallFilesReport.h"
#include "bench/SvgChart.h"
#include "bench/Sweep.h"
#include "bench/Targets.h"
#include <Brimsels/platform/testing/IoBackend.h>

using namespace Brimsels;

namespace {

struct TOptions {
  int32_t Rounds = 5;
  std::string Dir = "work";
  std::string Out = "work/brimbench";  // PREFIX.csv, .svg and .md, relative to the starting folder
  bool Write = true;
  bool Read = true;
  bool Probe = true;
  bool Quiet = false;
  bool Sweep = false;
  bool SmallFiles = false;
  int32_t SweepMaxMiB = 4096;
  std::vector<std::string> Only;
  std::string FaceJob;  // "log" or "longline": one of the face's own jobs alone
  bool Copy = false;    // the copy job alone
};

constexpr const char* OutputName = "brimbench_out.txt";

[[noreturn]] void Usage(const char* Why) {
  std::fprintf(stderr,
               "brimbench: %s\nusage: brimbench [--rounds N] [--dir FOLDER] [--out PREFIX] "
               "[--job write|read|both|log|longline|copy] [--only KEY,...] [--no-probe] [--quiet] [--sweep [--sweep-max MIB]] "
               "[--small-files]\n",
               Why);
  std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions O;
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    auto Value = [&]() -> std::string {
      if (I + 1 >= argc) Usage(("missing value after " + A).c_str());
      return argv[++I];
    };
    if (A == "--rounds") {
      O.Rounds = std::atoi(Value().c_str());
      if (O.Rounds < 1 || O.Rounds > 1000) Usage("--rounds takes 1 to 1000");
    } else if (A == "--dir") {
      O.Dir = Value();
    } else if (A == "--out") {
      O.Out = Value();
    } else if (A == "--job") {
      const std::string J = Value();
      O.Write = J == "write" || J == "both";
      O.Read = J == "read" || J == "both";
      if (J == "log" || J == "longline") O.FaceJob = J;
      O.Copy = J == "copy";
      if (!O.Write && !O.Read && O.FaceJob.empty() && !O.Copy)
        Usage("--job takes write, read, both, log, longline or copy");
    } else if (A == "--only") {
      std::string L = Value();
      for (size_t P = 0; P <= L.size();) {
        const size_t C = std::min(L.find(',', P), L.size());
        if (C > P) O.Only.push_back(L.substr(P, C - P));
        P = C + 1;
      }
    } else if (A == "--no-probe") {
      O.Probe = false;
    } else if (A == "--quiet") {
      O.Quiet = true;
    } else if (A == "--sweep") {
      O.Sweep = true;
    } else if (A == "--small-files") {
      O.SmallFiles = true;
    } else if (A == "--sweep-max") {
      O.SweepMaxMiB = std::atoi(Value().c_str());
      if (O.SweepMaxMiB < 1) Usage("--sweep-max takes a size in MiB, 1 or more");
    } else {
      Usage(("unknown argument " + A).c_str());
    }
  }
  return O;
}

std::string AbsolutePath(const std::string& Path) {
  if (!Path.empty() && Path[0] == '/') return Path;
  char Cwd[PATH_MAX];
  if (getcwd(Cwd, sizeof(Cwd)) == nullptr) return Path;
  return Path == "." ? std::string(Cwd) : std::string(Cwd) + "/" + Path;
}

std::vector<TContenderResults> Selected(const std::vector<TContender>& All, const TOptions& O) {
  std::vector<TContenderResults> List;
  for (const TContender& C : All) {
    bool Take = O.Only.empty();
    for (const std::string& K : O.Only) Take = Take || K == C.Key;
    if (Take) List.push_back({C, {}});
  }
  return List;
}

int64_t MeasureBaseline() {
  std::vector<double> Peaks;
  for (int I = 0; I < 3; ++I) {
    const TChildResult R = RunInChild([] {
      TJobOutcome O;
      O.Ok = true;
      return O;
    });
    Peaks.push_back(static_cast<double>(R.PeakKiB));
  }
  return static_cast<int64_t>(Median(Peaks));
}

// Asked in a child: making the ring in the parent would hand it to every child.
std::string AskIoBackend() {
  const TChildResult R = RunInChild([] {
    TJobOutcome O;
    O.Ok = true;
    O.SetDetail(IoBackendName(CurrentIoBackend()));
    return O;
  });
  return R.Outcome.Ok ? R.Outcome.Detail : "unknown (" + std::string(R.Outcome.Detail) + ")";
}

void RunRound(std::vector<TContenderResults>& List, int32_t Round, int32_t Rounds, TProgress& Progress) {
  const size_t N = List.size();
  for (size_t Step = 0; Step < N; ++Step) {
    // Each round starts one contender later, so no contender always runs first.
    TContenderResults& C = List[(Step + static_cast<size_t>(Round - 1)) % N];
    TRoundResult R;
    R.Round = Round;
    R.Order = static_cast<int32_t>(Step + 1);
    const bool IsWrite = C.Contender.Job == TJobKind::Write;
    Progress.Show(ProgressText(Round, Rounds, IsWrite ? "write" : "read", Step + 1, N, C.Contender.Name));
    if (IsWrite) {
      unlink(OutputName);
    } else {
      const std::string Error = DropFromPageCache(ReferenceName);
      if (!Error.empty()) {
        Progress.Clear();
        std::fprintf(stderr, "brimbench: cannot drop the page cache: %s\n", Error.c_str());
      }
      R.ColdShare = ResidentShare(ReferenceName);
    }
    const auto Run = C.Contender.Run;
    R.Child = RunInChild([Run] { return Run(OutputName); });
    R.Ok = R.Child.Outcome.Ok;
    R.Check = R.Child.Outcome.Detail;
    if (R.Ok && C.Contender.MakesFile) {
      R.Check = CheckWrittenFile(OutputName);
      R.Ok = R.Check.empty();
    }
    if (R.Ok && C.Contender.Check != nullptr) {
      R.Check = C.Contender.Check(IsWrite ? OutputName : ReferenceName);
      R.Ok = R.Check.empty();
    }
    if (IsWrite) unlink(OutputName);
    Progress.Clear();
    std::printf("  round %d  %-44s %9.1f ms  peak %7.2f MiB  %s", Round, C.Contender.Name.c_str(),
                static_cast<double>(R.Child.Outcome.ElapsedNs) / 1e6, static_cast<double>(R.Child.PeakKiB) / 1024.0,
                R.Ok ? "ok" : ("FAIL: " + R.Check).c_str());
    if (R.ColdShare > 0.01) std::printf("  (%.0f%% of the file was still cached)", R.ColdShare * 100);
    std::printf("\n");
    C.Rounds.push_back(R);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions O = ParseOptions(argc, argv);
  const std::string Csv = AbsolutePath(O.Out + ".csv");
  const std::string Svg = AbsolutePath(O.Out + ".svg");
  const std::string Md = AbsolutePath(O.Out + ".md");
  mkdir(O.Dir.c_str(), 0755);
  const size_t Slash = O.Out.rfind('/');
  if (Slash != std::string::npos && Slash > 0) mkdir(O.Out.substr(0, Slash).c_str(), 0755);
  if (chdir(O.Dir.c_str()) != 0) {
    std::fprintf(stderr, "brimbench: %s: %s\n", O.Dir.c_str(), std::strerror(errno));
    return 1;
  }

  if (!O.FaceJob.empty()) return RunFaceUserJob(O.FaceJob.c_str(), O.Rounds);
  if (O.Copy) return RunCopyJob(O.Rounds, O.Only);

  TRunResults Run;
  Run.Rounds = O.Rounds;
  Run.Machine = DescribeMachine(".");
  std::printf("brimbench: work folder %s\n", AbsolutePath(".").c_str());
  const std::string RefError = EnsureReferenceFile(ReferenceName);
  if (!RefError.empty()) {
    std::fprintf(stderr, "brimbench: %s\n", RefError.c_str());
    return 1;
  }
  GenerateTestData();  // the programs' table, made once and shared by every child
  if (O.Sweep) {
    const int64_t Baseline = MeasureBaseline();
    std::printf("sweep: %d rounds per size, up to %d MiB; overlapped I/O back end: %s\n", O.Rounds, O.SweepMaxMiB,
                AskIoBackend().c_str());
    const std::vector<TSweepPoint> Points = RunSweep(O.Rounds, O.SweepMaxMiB);
    const std::string Error = ReportSweep(Points, Baseline, Csv, Svg);
    if (!Error.empty()) std::fprintf(stderr, "brimbench: %s\n", Error.c_str());
    std::printf("\nCSV: %s\nSVG: %s\n", Csv.c_str(), Svg.c_str());
    for (const TSweepPoint& P : Points)
      if (!P.Ok) return 3;
    return Error.empty() ? 0 : 1;
  }
  if (O.SmallFiles) {
    const int64_t Baseline = MeasureBaseline();
    std::printf("small files: %d rounds; overlapped I/O back end: %s\n", O.Rounds, AskIoBackend().c_str());
    for (const std::string& Line : Run.Machine) std::printf("  %s\n", Line.c_str());
    TProgress Progress(stderr, ProgressWanted(STDERR_FILENO, O.Quiet));
    const std::vector<TSmallFilesRun> Runs = RunSmallFiles(O.Rounds, O.Only, Progress);
    const std::string Error = ReportSmallFiles(Runs, Baseline, Csv, Md);
    if (!Error.empty()) std::fprintf(stderr, "brimbench: %s\n", Error.c_str());
    std::printf("\nCSV: %s\nMarkdown: %s\n", Csv.c_str(), Md.c_str());
    for (const TSmallFilesRun& R : Runs)
      for (const auto* List : {&R.Write, &R.Read})
        for (const TContenderResults& C : *List)
          if (!C.AllOk()) return 3;
    return Error.empty() ? 0 : 1;
  }
  Run.IoBackend = AskIoBackend();
  Run.BaselineKiB = MeasureBaseline();
  if (O.Write) Run.Write = Selected(WriteContenders(), O);
  if (O.Read) Run.Read = Selected(ReadContenders(), O);
  if (Run.Write.empty() && Run.Read.empty()) Usage("no contender is selected");

  TProgress Progress(stderr, ProgressWanted(STDERR_FILENO, O.Quiet));
  for (int32_t Round = 1; Round <= O.Rounds; ++Round) {
    std::printf("round %d of %d\n", Round, O.Rounds);
    if (!Run.Write.empty()) RunRound(Run.Write, Round, O.Rounds, Progress);
    if (!Run.Read.empty()) RunRound(Run.Read, Round, O.Rounds, Progress);
  }

  const std::vector<TTargetVerdict> Verdicts = JudgeTargets(Run);
  PrintReport(Run, Verdicts);
  if (O.Probe && O.Write) {
    Progress.Show("overlap probe of the writer's flush");
    const std::vector<TProbeCase> Cases = RunOverlapProbe(OutputName);
    Progress.Clear();
    std::printf("\nOverlap of the writer's flush (every Flush call timed):\n");
    for (const TProbeCase& P : Cases)
      std::printf("  %-72s\n      %s%s\n", P.Name.c_str(), P.Ok ? "" : "FAIL: ", P.Summary.c_str());
  }
  for (const std::string& E : {WriteCsv(Run, Csv), WriteSvgChart(Run, Svg), WriteMarkdown(Run, Verdicts, Md)})
    if (!E.empty()) std::fprintf(stderr, "brimbench: %s\n", E.c_str());
  std::printf("\nCSV: %s\nSVG: %s\nMarkdown: %s\n", Csv.c_str(), Svg.c_str(), Md.c_str());
  // A contender that failed its check makes the run fail; a missed target is
  // a finding, not a failure of the harness.
  for (const auto* List : {&Run.Write, &Run.Read})
    for (const TContenderResults& C : *List)
      if (!C.AllOk()) return 3;
  return 0;
}
