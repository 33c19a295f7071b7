// The C++ face of Brimsels: an owning writer (Brimsels::writer, with
// write_cursor for tight loops), an owning reader (Brimsels::reader) and the
// ranges over a file's lines and blocks (Brimsels::lines, Brimsels::chunks),
// file names from std::filesystem::path, and every failure either as a
// file_error (a std::system_error) or, through the std::error_code forms, as
// a value.
// A thin layer over TCachedFileWriter and TCachedFileReader: the steps of
// their loops (the cursor stores, the line walk) are inline here, and all the
// rest goes into the library. Installed, it is <Brimsels/stream/Stream.h>.
//
// A writer or reader is used by one thread at a time, and its request in
// flight belongs to the thread that started it: Windows cancels a thread's
// requests when the thread ends, and the next call on another thread then
// raises ERROR_OPERATION_ABORTED (a writer's block is lost). Hand an object to
// another thread only while the thread of its last call lives on until the
// other thread's next call has returned.
#pragma once

#include <Brimsels/stream/Cxx20.h>

#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/NativeFile.h>
#include <Brimsels/stream/Reader.h>
#include <Brimsels/stream/Writer.h>
