// Byte-for-byte verification of an output file against the reference file,
// reported as one console line.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/Win32.h>

using namespace Brimsels::Win32;

// Bytes taken from each file per step: the program's own choice, 256 KiB,
// not tied to the library's block.
inline constexpr int32_t CompareChunkSize = 256 * 1024;

// Prints "comparing with correct file... " and then, on the same line, one
// verdict: "\"<name>\" not found" when FileName (tested first) or
// CorrectFileName is no existing file, "different sizes: <size1> and <size2>",
// "binary equal." or "NOT EQUAL !!!". Messages show names by their last
// component; file operations use them as passed. A file that exists but
// cannot be opened or read raises Exception; both handles are closed on every
// path.
void CompareFiles(const std::string& FileName, const std::string& CorrectFileName);

// Opens an existing file for reading, sharing reading and writing, and gives
// its size. Raises Exception "Cannot read file:\r<FileName>" when the open
// fails, and the last-OS-error exception when the size cannot be taken.
HANDLE OpenForRead(const std::string& FileName, int64_t& Size);

// Reads exactly Count bytes with one read call; anything else (a short count
// or a failed call) raises Exception "Stream read error".
void ReadExact(HANDLE Handle, void* Buffer, int32_t Count);
