// The write and read jobs done through the C++ face (<Brimsels/stream/Stream.h>), each the
// twin of one of the library's contenders, which it must match. Their source
// is as large as a user's (see UserCompany.h).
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

// "" when Name (in the current folder) has the content's size and its first
// lines; else why not. The parent's extra check of a face job.
std::string CheckFaceFile(const std::string& Name);
