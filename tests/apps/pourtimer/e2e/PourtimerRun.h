// One pourtimer run with "-nowait" in a folder, for the bad-input tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"

inline TProgramRun RunPourtimer(const std::string& Dir) {
  return RunProgramIn(BRIMSELS_POURTIMER_EXE, Dir, " -nowait");
}

// The run ended on its own: no crash (on Windows an exception code in the
// status), exit status 0.
inline void ExpectClean(const TProgramRun& R) {
  EXPECT_EQ(R.Signal, 0) << "pourtimer was killed by a signal";
  EXPECT_EQ(R.Status, 0);
}
