// Run results made by hand, for the harness's computations: contenders with
// chosen times, peaks and checks, without running anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/Results.h"

// MakeContender turns round specs into the round results a real run would leave, and MakeRun puts
// such contenders beside a fixed baseline, so a test can work out its medians, ratios and peaks by
// hand. The defaults let a passing round be written as just its time and peak. MakeRun returns by
// value, so a test can change single rounds or contenders for its own case.
struct TRoundSpec {
  double Ms;
  int64_t PeakKiB;
  bool Ok = true;
  std::string Check = "";
  double BestOfMs = 0;  // a floor's fastest of its repeats
};

inline TContenderResults MakeContender(TJobKind Job, TContenderRole Role, const std::string& Name,
                                       const std::string& Key, const std::vector<TRoundSpec>& Rounds) {
  TContenderResults C{TContender{Job, Role, Name, Key, false, nullptr}, {}};
  int32_t Round = 0;
  for (const TRoundSpec& S : Rounds) {
    TRoundResult R;
    R.Round = ++Round;
    R.Order = 1;
    R.Child.Outcome.Ok = S.Ok;
    // Milliseconds become whole nanoseconds: 1.5 gives 1,500,000.
    R.Child.Outcome.ElapsedNs = static_cast<int64_t>(S.Ms * 1e6);
    R.Child.Outcome.BestOfNs = static_cast<int64_t>(S.BestOfMs * 1e6);
    R.Child.PeakKiB = S.PeakKiB;
    // The verdict is stored twice, in the child's outcome and in the round; a test that later
    // clears the round's Ok leaves the outcome's as it was.
    R.Ok = S.Ok;
    R.Check = S.Check;
    C.Rounds.push_back(R);
  }
  return C;
}

// A small run: three write contenders and two read contenders over three rounds.
inline TRunResults MakeRun() {
  TRunResults Run;
  Run.Rounds = 3;
  Run.BaselineKiB = 2048;
  Run.IoBackend = "io_uring";
  Run.Machine = {"CPU: test", "disk: test"};
  // The medians are 20, 200 and 14 ms, none of them taken from the last round.
  Run.Write = {
      MakeContender(TJobKind::Write, TContenderRole::Library, "Fast CachedFileWriter", "fast_writer",
                    {{30, 3072}, {10, 2560}, {20, 2600}}),
      MakeContender(TJobKind::Write, TContenderRole::Peer, "stdio fwrite, per piece", "stdio",
                    {{200, 2100}, {100, 2100}, {400, 2100}}),
      MakeContender(TJobKind::Write, TContenderRole::Floor, "write(2) floor", "write_floor",
                    {{12, 2200}, {14, 2200}, {16, 2200}}),
  };
  Run.Read = {
      MakeContender(TJobKind::Read, TContenderRole::Library, "Using CachedFileReader", "cached_reader",
                    {{50, 8192}, {60, 4096}, {55, 4096}}),
      MakeContender(TJobKind::Read, TContenderRole::Peer, "mmap + from_chars", "mmap",
                    {{100, 2048}, {100, 2048}, {100, 2048}}),
  };
  return Run;
}
