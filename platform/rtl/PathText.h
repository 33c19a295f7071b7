// A std::filesystem::path as the text the library's file calls take: the
// narrow names of CreateFileA and its kin.
#pragma once

#include <filesystem>
#include <string>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Sets Text to Path's name for the narrow file calls and returns true; returns
// false, with Text unchanged, when no narrow name stands for Path. Windows:
// the narrow calls read their names in the ANSI code page, and a character
// outside it would be replaced by a best fit or a '?', which opens (or
// creates) a file of another name, so such a path is refused. Linux: a path
// is its own bytes, so every path has its name.
BRIMSELS_PLATFORM_API bool PathToNarrow(const std::filesystem::path& Path, std::string& Text);

}  // namespace Brimsels
