// A range made and dropped at once is a warning (here an error).
// flags: -std=c++20 -Werror=unused-result
// expect: (nodiscard|ignoring return value)
#include <Brimsels/stream/Stream.h>

void Count(const std::string& Name) { Brimsels::lines(Name); }
