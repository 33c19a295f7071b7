// brimbench --sweep: the write and read jobs at file sizes from 1 MiB up to
// 4 GiB, the same line content repeated, for the library's methods and the two
// strongest peers of each job, each size-contender-round in its own child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSweepPoint {
  std::string Name;         // as printed
  std::string Key;          // short name for the CSV
  bool Write = false;       // the write job (else the read job)
  bool Library = false;     // one of the library's methods
  int32_t MiB = 0;          // the nominal size
  int64_t Bytes = 0;        // whole passes of the content, the first at or above MiB
  std::vector<double> Ms;   // one per round
  int64_t PeakKiB = 0;      // the largest ru_maxrss of its rounds
  bool Ok = true;           // every round passed its check

  double MedianMs() const;
  double MiBPerSecond() const;  // Bytes over the median
};

// The sizes of a sweep up to MaxMiB: 1, 4, 16, 64, 100, 256, 1024, 4096 MiB.
std::vector<int32_t> SweepSizes(int32_t MaxMiB);

// Runs the sweep in the current folder (its files are made and removed
// there) and returns every size-contender's results.
std::vector<TSweepPoint> RunSweep(int32_t Rounds, int32_t MaxMiB);

// The ratio of a contender's time per byte at the largest size to that
// at 100 MiB; 0 when either is missing or failed.
double CostGrowth(const std::vector<TSweepPoint>& Points, const std::string& Key);

// Prints the tables, the growth of each contender's cost and of each library
// method's memory, writes PREFIX.csv and PREFIX.svg; returns "" or why a file
// failed.
std::string ReportSweep(const std::vector<TSweepPoint>& Points, int64_t BaselineKiB, const std::string& Csv,
                        const std::string& Svg);
