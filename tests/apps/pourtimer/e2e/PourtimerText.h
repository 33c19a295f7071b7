// What pourtimer prints: the banner of every run, the headings its methods
// and comparisons open a line with, and the size of the content it writes.
// Every line ends with the platform's line break.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/rtl/Console.h>
#include "support/Platform.h"

inline const std::string EOL = kLineEnd;

inline const std::string PourtimerBanner =
    "The benchmark shows how quickly you can write files" + EOL +
    "Destination file must be same as \"correct_file.txt\" (about 100Mb)" + EOL +
    "Test data generating... done." + EOL + EOL + EOL +
    "Let's test methods (it may take an hour, but try to wait):" + EOL;

inline const std::string Heading1 = "1.txt - \"Standard TFileStream writer\"... ";
inline const std::string Heading2 = "2.txt - \"Standard TMemoryStream+SaveToFile()\"... ";
inline const std::string Heading3 = "3.txt - \"Simple CachedFileWriter\"... ";
inline const std::string Heading4 = "4.txt - \"Fast CachedFileWriter\"... ";
inline const std::string Comparing = "comparing with correct file... ";

// A method's line once it has finished, its time masked.
inline const std::string Timed = "#ms" + EOL;
inline const std::string Equal = Comparing + "binary equal." + EOL;

constexpr int64_t PourtimerContentSize = 107646000;
