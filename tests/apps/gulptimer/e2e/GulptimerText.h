// What every gulptimer run prints before its first method.
#pragma once

#include <string>

inline const std::string GulptimerBanner =
    "The benchmark shows how quickly you can read/parse files\n"
    "Testing file is \"correct_file.txt\" (about 100Mb)\n"
    "Total sum of numbers must be equal 0x2904E86C0\n"
    "\n"
    "\n"
    "Let's test methods (it may take a few minutes):\n";
