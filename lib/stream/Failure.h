// What the out-of-line parts of the C++ face share (not installed for use:
// an implementation header of the face's .cpp files).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/stream/Error.h>
#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels::detail {

// The exception being handled as a code: EOSError's own, out of memory's,
// or Fallback for the library's failures without a code. Only inside a handler.
std::error_code CurrentError(uint32_t Fallback) noexcept;
// The system's code for an open that just failed, or codes::open_failed.
uint32_t OpenFailureCode() noexcept;
void KeepUnclosedError(std::error_code Code) noexcept;
// EBrimsel "Cannot <Verb> file, because the ANSI code page cannot spell its name:\r<Name>".
[[noreturn]] void RaiseNoNarrowName(const char* Verb, const std::string& Name);

}  // namespace Brimsels::detail
