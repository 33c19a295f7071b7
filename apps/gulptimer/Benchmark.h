// The read benchmark's driver: the banner, and the wrapper that runs, times
// and checks each reading method.
#pragma once

#include <cstdint>
#include <string>

#include "apps/gulptimer/ReadMethods.h"

// The sum of every number in the data file: 500500 (1 + ... + 1000) times
// 22000 passes.
inline constexpr int64_t ExpectedSum = 0x2904E86C0;

// Numbers the runs 1, 2, 3 on the console; raised just before each heading.
extern int32_t RunCounter;

// Drops the data file's cached pages (untimed), prints the numbered heading,
// times Method in milliseconds and prints the time on the same line, then a
// FAIL line when the sum is not ExpectedSum. An exception from Method passes
// through and leaves the heading line open.
void RunMethod(const std::string& Name, TReadMethod Method);

// The program's body: the banner, then the three methods in order.
void GulpTimerBody();
