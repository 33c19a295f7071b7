// File names as the platform's file calls take them: the narrow names of
// CreateFileA and its kin, and the names of the calls that take a path as it
// is (on Windows the wide calls, with long paths made safe).
#pragma once

#include <filesystem>
#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Sets Text to Path's name for the narrow file calls and returns true; returns
// false, with Text unchanged, when no narrow name stands for Path. Windows:
// the narrow calls read their names in the ANSI code page, and a character
// outside it would be replaced by a best fit or a '?', which opens (or
// creates) a file of another name, so such a path is refused. Linux: a path
// is its own bytes, so every path has its name.
BRIMSELS_PLATFORM_API bool PathToNarrow(const std::filesystem::path& Path, std::string& Text);

// Sets Path to the path a narrow name stands for and returns true; false, with
// Path unchanged, when none does. Windows: the name is read as UTF-8, and a
// name that is no UTF-8 (a name in the ANSI code page with a character
// beyond ASCII, as a program's arguments come) in the ANSI code page. Linux:
// the bytes as they are.
BRIMSELS_PLATFORM_API bool PathFromText(const std::string& Text, std::filesystem::path& Path);

// The name that the wide calls are given for Path. Windows: a path whose full
// name (a relative one's with the current folder) has fewer than 248
// characters, one that already begins with \\?\ or \\.\, and one the system
// cannot make absolute are passed as they are; a longer one is made absolute
// (its separators normalised, "." and ".." resolved) and prefixed with \\?\,
// or \\?\UNC\ for a UNC path (\\server\share\...), which lifts the MAX_PATH
// limit. Short names keep the system's own reading (device names such as
// NUL, trailing dots and spaces dropped), which the prefix would turn off.
// Linux: Path as it is.
BRIMSELS_PLATFORM_API std::filesystem::path LongPathName(const std::filesystem::path& Path);

// CreateFile for a path as it is: on Windows CreateFileW of LongPathName(Path)
// (so every name the file system holds can be opened), on Linux CreateFileA of
// its bytes. The arguments and the result are CreateFileA's.
BRIMSELS_PLATFORM_API HANDLE CreateFileOfPath(const std::filesystem::path& Path, DWORD DesiredAccess,
                                              DWORD ShareMode, DWORD CreationDisposition,
                                              DWORD FlagsAndAttributes);

// GetFileAttributes for a path as it is, the same way.
BRIMSELS_PLATFORM_API DWORD FileAttributesOfPath(const std::filesystem::path& Path);

}  // namespace Brimsels
