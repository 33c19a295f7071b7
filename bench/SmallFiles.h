// The many-small-files job: many files of one size written, then read back,
// through the library, its C++ face and the loops a user would write instead,
// reported as files per second. Each contender-round runs in its own child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/Progress.h"
#include "bench/Results.h"

struct TSmallFilesShape {
  std::string Label;  // "10,000 x 64 KiB"
  int32_t Files;
  int32_t Size;
};

// 10,000 files of 4 KiB and of 64 KiB, and 1,000 of 1 MiB.
std::vector<TSmallFilesShape> SmallFilesShapes();

struct TSmallFilesRun {
  TSmallFilesShape Shape;
  std::vector<TContenderResults> Write;
  std::vector<TContenderResults> Read;
};

// The contenders of both halves (keys: cached_writer, face_writer, plain_write,
// stdio_write; cached_reader, face_chunks, plain_read, stdio_read).
std::vector<TContender> SmallFilesContenders(TJobKind Job);

// Runs Rounds interleaved rounds of every shape in the current folder (which
// gets two folders of its own for the files); Only, when not empty, names the
// contenders to run by key.
std::vector<TSmallFilesRun> RunSmallFiles(int32_t Rounds, const std::vector<std::string>& Only, TProgress& Progress);
