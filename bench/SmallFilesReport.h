// The small-files job's report: files per second per contender and shape,
// each library method against the plain one-buffer loop of its half, and
// the peak memory of each over the baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/SmallFiles.h"

// A library method's time may be at most this many times the plain loop's.
constexpr double SmallFilesLimit = 1.2;

struct TSmallFilesVerdict {
  std::string Text;  // "10,000 x 64 KiB: CachedFileWriter (async) <= 1.20 x open/write/close, one buffer"
  bool Known = false;
  double Measured = 0;  // median time over the plain loop's median time
  bool Holds = false;
};

std::vector<TSmallFilesVerdict> JudgeSmallFiles(const std::vector<TSmallFilesRun>& Runs);

// Prints the tables and the verdicts; writes every round and the medians to
// Csv and the tables to Md. Returns "" or what could not be written.
std::string ReportSmallFiles(const std::vector<TSmallFilesRun>& Runs, int64_t BaselineKiB, const std::string& Csv,
                             const std::string& Md);
