// The write and read jobs done through the C++ face (<Brimsels/stream/Stream.h>), each the
// twin of one of the library's contenders, which it must match.
#pragma once

#include <string>

#include "bench/ChildRun.h"

// Twin of "Simple CachedFileWriter": writer::write per piece.
TJobOutcome RunFaceSimpleWriter(const std::string& Out);
// Twin of "Fast CachedFileWriter": the same fixed-width stores through a
// write_cursor's reserve and commit.
TJobOutcome RunFaceFastWriter(const std::string& Out);
// Twin of "Using CachedFileReader": the lines of lines(any run of CR/LF),
// each parsed as CountedStrToInt parses it.
TJobOutcome RunFaceLines(const std::string& Out);
