// What every pourtimer run prints before its first method, and the size of
// the content it writes.
#pragma once

#include <cstdint>
#include <string>

inline const std::string PourtimerBanner =
    "The benchmark shows how quickly you can write files\n"
    "Destination file must be same as \"correct_file.txt\" (about 100Mb)\n"
    "Test data generating... done.\n"
    "\n"
    "\n"
    "Let's test methods (it may take an hour, but try to wait):\n";

constexpr int64_t PourtimerContentSize = 107646000;
