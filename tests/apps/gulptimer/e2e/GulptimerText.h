// What every gulptimer run prints before its first method. Every line ends
// with the platform's line break.
#pragma once

#include <string>

#include <Brimsels/platform/rtl/Console.h>
#include "support/Platform.h"

inline const std::string EOL = kLineEnd;

inline const std::string GulptimerBanner =
    "The benchmark shows how quickly you can read/parse files" + EOL +
    "Testing file is \"correct_file.txt\" (about 100Mb)" + EOL +
    "Total sum of numbers must be equal 0x2904E86C0" + EOL + EOL + EOL +
    "Let's test methods (it may take a few minutes):" + EOL;
