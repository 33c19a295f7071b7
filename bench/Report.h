// The console table and the CSV file of one run.
#pragma once

#include <string>
#include <vector>

#include "bench/Results.h"
#include "bench/Targets.h"

void PrintReport(const TRunResults& Run, const std::vector<TTargetVerdict>& Verdicts);

// The medians and the targets as Markdown tables, for the README.
std::string WriteMarkdown(const TRunResults& Run, const std::vector<TTargetVerdict>& Verdicts,
                          const std::string& FileName);

// One row per contender and round, then one "median" row per contender.
// Returns "" or why the file could not be written.
std::string WriteCsv(const TRunResults& Run, const std::string& FileName);
