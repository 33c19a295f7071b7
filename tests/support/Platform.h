// What a test needs to know of the platform it runs on.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Skips the rest of a test on Windows, saying why; does nothing on Linux.
// For tests whose subject exists on both platforms but whose means here
// (fork, a tmpfs, a process limit, the Linux system-call seam) do not.
#ifdef _WIN32
#define BRIMSELS_SKIP_ON_WINDOWS(Why) GTEST_SKIP() << Why
#else
#define BRIMSELS_SKIP_ON_WINDOWS(Why) static_cast<void>(0)
#endif

// Skips the rest of a test on Linux, saying why; does nothing on Windows.
#ifdef _WIN32
#define BRIMSELS_SKIP_ON_LINUX(Why) static_cast<void>(0)
#else
#define BRIMSELS_SKIP_ON_LINUX(Why) GTEST_SKIP() << Why
#endif

// The line end of the programs' console text, written out here: the library's
// own constant is one of the things the console tests check, so they never
// take their expectation from it.
#ifdef _WIN32
inline const std::string kLineEnd = "\r\n";
#else
inline const std::string kLineEnd = "\n";
#endif
