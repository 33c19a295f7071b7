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
// A writer, reader, cursor or range is used by one thread at a time, and may
// be handed from thread to thread between uses that the caller orders (a
// join, a mutex): its request in flight is completed by whichever thread
// calls next, whether the thread that started it lives on or has ended
// (Windows cancels a thread's requests at its end; the next call starts what
// was left of the request again, so no byte is lost). Objects of static or
// thread storage may be left to their destructors at exit or at their
// thread's end. In a child after fork, an inherited object is inert: its
// calls fail with codes::invalid_handle and its end frees its memory only,
// leaving the parent's file alone.
#pragma once

#include <Brimsels/stream/Cxx20.h>

#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/NativeFile.h>
#include <Brimsels/stream/Reader.h>
#include <Brimsels/stream/Writer.h>
