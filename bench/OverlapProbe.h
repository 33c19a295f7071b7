// Shows whether a writer's flush really overlaps the write of one block with
// the filling of the next: the file writer is filled by the cursor method's
// stores, and every Flush call is timed. With a worker, and when filling a
// block takes longer than writing one, a flush should wait for nothing.
#pragma once

#include <string>
#include <vector>

struct TProbeCase {
  std::string Name;
  std::string Summary;  // the figures, or the failure
  bool Ok = false;
};

// Runs each case in its own child, writing (and then removing) OutputName.
std::vector<TProbeCase> RunOverlapProbe(const std::string& OutputName);
