// The C++ face of Brimsels: an owning writer (Brimsels::writer, with
// write_cursor for tight loops), an owning reader (Brimsels::reader) and the
// ranges over a file's lines and blocks (Brimsels::lines, Brimsels::chunks),
// file names from std::filesystem::path, and every failure either as the
// library's exceptions or, through the std::error_code forms, as a value.
// A thin layer over TCachedFileWriter and TCachedFileReader: the steps of
// their loops (the cursor stores, the line walk) are inline here, and all the
// rest goes into the library. Installed, it is <Brimsels/stream/Stream.h>.
#pragma once

#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/Reader.h>
#include <Brimsels/stream/Writer.h>
