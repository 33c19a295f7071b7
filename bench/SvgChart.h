// A bar chart of one run's medians as a hand-written SVG file: one panel per
// job, one bar per contender, coloured by role.
#pragma once

#include <string>

#include "bench/Results.h"

// Returns "" or why the file could not be written.
std::string WriteSvgChart(const TRunResults& Run, const std::string& FileName);
