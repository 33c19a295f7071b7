// The write benchmark's driver: the banner, and the wrapper that names, times
// and checks each writing method.
#pragma once

#include <cstdint>
#include <string>

#include "apps/pourtimer/WriteMethods.h"

// The reference every output is compared with, in the current directory. The
// program only reads it.
inline constexpr const char* CorrectFileName = "correct_file.txt";

// Numbers the runs and their output files; raised just before each heading.
extern int32_t RunCounter;

// Names the output "<RunCounter>.txt", prints its heading with the label,
// times Method in milliseconds and prints the time on the same line, then
// compares the output with CorrectFileName. An exception from Method passes
// through and leaves the heading line open.
void RunMethod(const std::string& Label, TWriteMethod Method);

// The program's body: the banner, the test data, then the four methods in order.
void PourTimerBody();
