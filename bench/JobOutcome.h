// The outcomes the jobs report from their children, made one way: the time
// since T0, the check, the value, and why a check failed.
#pragma once

#include <cstdint>
#include <string>

#include "bench/ChildRun.h"

// What failed and the system's text for errno: "open: No such file or directory".
std::string Errno(const char* What);

// The time since T0, whether the job's check passed, its value and, when it
// did not, why.
TJobOutcome Timed(int64_t T0, bool Ok, int64_t Value, const std::string& Detail);

// A read job's outcome: its sum, checked against the one the data must give.
TJobOutcome Summed(int64_t T0, int64_t Sum, int64_t Expected);
