// The targets the library's methods must meet on this machine, judged on the
// medians of one interleaved run.
#pragma once

#include <string>
#include <vector>

#include "bench/Results.h"

struct TTargetVerdict {
  std::string Text;      // "Fast CachedFileWriter <= 0.15 x stdio fwrite per piece"
  double Measured = 0;   // the subject's ratio to the reference (time), or MiB over the baseline
  double Limit = 0;      // the largest ratio (or MiB) that holds; the smallest for a floor's check
  // The median over rounds of the subject's time over its reference's in the
  // same round: extra information, steadier where the machine's speed moves
  // between rounds; 0 where it does not apply (memory).
  double PerRound = 0;
  bool Known = false;    // false when a contender it needs is missing or failed its check
  bool Holds = false;
};

std::vector<TTargetVerdict> JudgeTargets(const TRunResults& Run);
