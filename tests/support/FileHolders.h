// Whether some opener still holds a file.
#pragma once

#include <string>

// True when the file exists and no other opener holds it: an exclusive open
// succeeds (a leaked handle would still hold its lock and refuse it).
bool NobodyHolds(const std::string& FileName);
