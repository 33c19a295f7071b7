// What the out-of-line parts of the C++ face share (not installed for use:
// an implementation header of the face's .cpp files).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/NativeFile.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels::detail {

// The exception being handled as a code: EOSError's own, out of memory's,
// or Fallback for the library's failures without a code. Only inside a handler.
std::error_code CurrentError(uint32_t Fallback) noexcept;
// Open() as a value: Ec clear when it succeeded, else the code of what it
// raised (a file_error's own, any other failure's as CurrentError gives it).
template <class TOpen>
void OpenAsValue(std::error_code& Ec, TOpen&& Open) noexcept {
  Ec.clear();
  try {
    Open();
  } catch (const file_error& E) {
    Ec = E.code();
  } catch (...) {
    Ec = CurrentError(codes::open_failed);
  }
}
// The exception being handled as the face's file_error for Operation on the
// file Name: a file_error as it is, the library's EOSError with its code, its
// other failures with Fallback and their message as the cause. Opening: the
// failure of an open, whose code is the system's (OpenFailureCode). Only
// inside a handler.
file_error CurrentFileError(const char* Operation, const std::string& Name, uint32_t Fallback, bool Opening = false);
// The system's code for an open of Name that just failed, or
// codes::open_failed; a directory refused as "access denied" is
// codes::is_a_directory.
uint32_t OpenFailureCode(const file_name& Name) noexcept;
void KeepUnclosedError(std::error_code Code) noexcept;
// The face's opens of Name (FileName.cpp), through CreateFileOfPath: a writer
// shares reading, leaves its blocks to the system's cache and, truncating,
// keeps a hidden or system file so; a reader shares reading, writing and
// deletion, and reads a pipe, a device or a file without a size with
// StreamCallback. Both raise as the library's Open raises.
void OpenForWriting(TCachedFileWriter& Raw, const file_name& Name, bool Async, bool Append);
void OpenForReading(TCachedFileReader& Raw, const file_name& Name, bool Async, TBrimselCallback StreamCallback);
// file_error codes::invalid_parameter for Operation on Name, which holds a NUL.
[[noreturn]] void RaiseNulName(const char* Operation, const std::string& Name);
// file_error codes::no_unicode_translation for Operation on Name.
[[noreturn]] void RaiseNoNarrowName(const char* Operation, const std::string& Name);
// Text on one line: each run of line breaks becomes one space, and trailing
// spaces go.
std::string OneLine(const std::string& Text);
// The handle of a file of the caller's (a standard one's looked up now), and
// its name for messages ("standard input", "descriptor 5").
HANDLE NativeHandle(native_file File) noexcept;
std::string NativeName(native_file File);

}  // namespace Brimsels::detail
