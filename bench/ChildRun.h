// Runs one job in a forked child, so that the job's peak memory is its own and
// nothing it leaves behind (heap, rings, cached streams) reaches the next job.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What a job reports from inside its child. The child times the job itself,
// around the work only.
struct TJobOutcome {
  bool Ok = false;          // the job's own check of its result passed
  int64_t ElapsedNs = 0;    // the timed work
  int64_t Value = 0;        // the job's result (a sum, a byte count), for the record
  int64_t BestOfNs = 0;     // a floor: the fastest of its repeats (bench/FastestOf.h); else 0
  char Detail[240] = {};    // why it failed, or a note

  void SetDetail(const std::string& Text);
};

// What the parent learns about one child.
struct TChildResult {
  TJobOutcome Outcome;      // Ok is false when the child died or reported nothing
  // How far the child's ru_maxrss (from wait4) rose above what it held when
  // it began: the pages it shares with the parent are taken off, so that a
  // parent that grows during a run does not make its later children look
  // larger. A child that reported nothing gives its whole ru_maxrss.
  int64_t PeakKiB = 0;
};

// Forks, runs Job in the child (an escaping exception becomes a failed
// outcome), passes the outcome back through a pipe and reaps the child.
// Standard output is flushed before the fork so that no buffered text is
// written twice.
TChildResult RunInChild(const std::function<TJobOutcome()>& Job);
