// What one run of the harness measured, and the figures the report is made of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/Contender.h"

struct TRoundResult {
  int32_t Round = 0;       // 1-based
  int32_t Order = 0;       // 1-based place of the contender within its job in that round
  TChildResult Child;
  bool Ok = false;         // the child's own check and, for a write, the parent's check of the file
  std::string Check;       // why it failed; empty when Ok
  double ColdShare = -1;   // read job: share of the file still cached when the child started
};

struct TContenderResults {
  TContender Contender;
  std::vector<TRoundResult> Rounds;

  bool AllOk() const;
  double MedianMs() const;  // over all rounds; a failed contender still has times
  double MinMs() const;
  double MaxMs() const;
  // A floor's median of the fastest of its repeats in each round; 0 for a
  // contender timed once only.
  double MedianBestOfMs() const;
  int64_t PeakKiB() const;  // the largest ru_maxrss of its rounds
};

struct TRunResults {
  int32_t Rounds = 0;
  int64_t BaselineKiB = 0;  // ru_maxrss of a child that does nothing (median)
  std::string IoBackend;    // as the children found it
  std::vector<std::string> Machine;
  std::vector<TContenderResults> Write;
  std::vector<TContenderResults> Read;

  const TContenderResults* Find(const std::string& Key) const;
  int64_t PeakOverBaselineKiB(const TContenderResults& C) const { return C.PeakKiB() - BaselineKiB; }
};

double Median(std::vector<double> Values);
