// Getting a file out of the page cache before a cold-read contender, and
// checking that it is out.
#pragma once

#include <string>

// Writes the file's dirty pages back (fdatasync), then asks the kernel to drop
// its cached pages (posix_fadvise DONTNEED). Returns "" or the failure.
std::string DropFromPageCache(const std::string& Name);

// The share of the file's pages that are resident in the page cache (mincore
// over a mapping of the file), from 0 to 1; negative when it cannot be told.
double ResidentShare(const std::string& Name);
