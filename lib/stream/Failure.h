// What the out-of-line parts of the C++ face share (not installed for use:
// an implementation header of the face's .cpp files).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels::detail {

// The exception being handled as a code: EOSError's own, out of memory's,
// or Fallback for the library's failures without a code. Only inside a handler.
std::error_code CurrentError(uint32_t Fallback) noexcept;
// The exception being handled as the face's file_error for Operation on the
// file Name: a file_error as it is, the library's EOSError with its code, its
// other failures with Fallback and their message as the cause. Opening: the
// failure of an open, whose code is the system's (OpenFailureCode). Only
// inside a handler.
file_error CurrentFileError(const char* Operation, const std::string& Name, uint32_t Fallback, bool Opening = false);
// The system's code for an open of Name that just failed, or
// codes::open_failed; a directory refused as "access denied" is
// codes::is_a_directory.
uint32_t OpenFailureCode(const std::string& Name) noexcept;
void KeepUnclosedError(std::error_code Code) noexcept;
// file_error codes::invalid_parameter for Operation on Name, which holds a NUL.
[[noreturn]] void RaiseNulName(const char* Operation, const std::string& Name);
// file_error codes::no_unicode_translation for Operation on Name.
[[noreturn]] void RaiseNoNarrowName(const char* Operation, const std::string& Name);
// Text on one line: each run of line breaks becomes one space, and trailing
// spaces go.
std::string OneLine(const std::string& Text);

}  // namespace Brimsels::detail
