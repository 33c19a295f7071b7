// The four ways the write benchmark produces its output file. Each creates the
// named file anew, writes TestPasses passes over TestData (each item's text
// followed by CRLF) and has closed the file when it returns, also when it
// raises. The overloads with Passes write that many passes instead, so that
// tests can drive the same code on small files.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/Classes.h>

using Brimsels::TStream;

using TWriteMethod = void (*)(const std::string& FileName);

// Writes the output content to Stream with two write calls per item, the
// item's characters and then CRLF. The calls' results are not examined.
void WriteTestData(TStream& Stream);
void WriteTestData(TStream& Stream, int32_t Passes);

// Method 1: a TFileStream, one write system call per write call.
void WriteByFileStream(const std::string& FileName);
void WriteByFileStream(const std::string& FileName, int32_t Passes);

// Method 2: a TMemoryStream gathers everything in one block; SaveToFile writes
// it with one write.
void WriteByMemoryStream(const std::string& FileName);
void WriteByMemoryStream(const std::string& FileName, int32_t Passes);

// Method 3: an asynchronous TCachedFileWriter, two Write calls per item.
void WriteBySimpleCachedFileWriter(const std::string& FileName);
void WriteBySimpleCachedFileWriter(const std::string& FileName, int32_t Passes);

// Method 4: an asynchronous TCachedFileWriter filled through Cursor and
// Remaining with fixed-width stores, flushed when Remaining reaches 0.
void WriteByFastCachedFileWriter(const std::string& FileName);
void WriteByFastCachedFileWriter(const std::string& FileName, int32_t Passes);
