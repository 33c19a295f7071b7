// The three ways the read benchmark reads a file of decimal numbers, one per
// line, and sums them.
#pragma once

#include <cstdint>
#include <string>

// The benchmark's data file, in the current directory.
inline constexpr const char* DataFileName = "correct_file.txt";

// A reading method: the signed 64-bit sum of every number it read, each taken
// as a signed 32-bit value.
using TReadMethod = int64_t (*)();

// The platform's string list loads the file as one string per line and
// StrToInt converts each line; a line it rejects (an empty one included)
// raises EConvertError.
int64_t SumByStringList();
int64_t SumByStringList(const std::string& FileName);

// The whole file in one read into one buffer, lines parsed in place.
int64_t SumByFastBuffering();
int64_t SumByFastBuffering(const std::string& FileName);

// A TCachedFileReader walked block by block, lines parsed in place.
int64_t SumByCachedFileReader();
int64_t SumByCachedFileReader(const std::string& FileName);

// Line framing of the in-place methods: any run of CR and LF bytes ends a line
// and is skipped, so empty lines do not count. A line is framed as a counted
// string by writing its length into the byte just in front of it, which is a
// line-end byte already passed or room the buffer keeps in front of its data.
// A line longer than 255 characters, which no length byte can count, ends the
// walk: the lines before it are summed and the rest of the file is ignored.
inline constexpr int32_t MaxLineLength = 255;
