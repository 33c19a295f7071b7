// Ends a forked child of a test with Status. A child ends with _exit (the
// parent's exit handlers and buffers are not its own to run), which also
// leaves out the handler that writes a coverage build's counters; so a
// coverage build writes them first, and the code the child ran is counted
// with the rest of the suite's.
#pragma once

#include <unistd.h>

#if defined(BRIMSELS_COVERAGE) && BRIMSELS_COVERAGE
extern "C" void __gcov_dump(void);
#endif

[[noreturn]] inline void EndChild(int Status) {
#if defined(BRIMSELS_COVERAGE) && BRIMSELS_COVERAGE
  __gcov_dump();
#endif
  _exit(Status);
}
