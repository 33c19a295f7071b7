// The errors of the C++ face (<Brimsels/stream/Stream.h>) as std::error_code, for callers
// that take failures as values, and in every file_error: a code is the Win32
// error code the library raises with EOSError (GetLastError's, on Linux the
// back end's mapping of errno), in the category "brimsels", which compares
// equal to the matching std::errc where there is one
// (ec == std::errc::no_such_file_or_directory, std::errc::is_a_directory, ...),
// alike on both platforms. Its message is one line: the portable text where
// there is a std::errc, else the system's.
//
// Nothing in this header or in the other headers of the face raises or
// catches: every failure is raised or caught out of line, in the library, so
// that a caller compiled without exceptions can include them and use the
// std::error_code forms.
#pragma once

#include <Brimsels/stream/Cxx20.h>

#include <cstdint>
#include <string>
#include <system_error>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The category of the face's codes: Win32 error codes, their texts the
// system's (SysErrorMessage).
BRIMSELS_API const std::error_category& error_category() noexcept;

inline std::error_code make_error_code(uint32_t Code) noexcept {
  return std::error_code(static_cast<int>(Code), error_category());
}

// The codes the face gives for failures that carry no code of the system.
namespace codes {
constexpr uint32_t not_enough_memory = 8;       // ERROR_NOT_ENOUGH_MEMORY: EOutOfMemory, std::bad_alloc
constexpr uint32_t write_fault = 29;            // ERROR_WRITE_FAULT: a writer failed without a code
constexpr uint32_t read_fault = 30;             // ERROR_READ_FAULT: a reader failed without a code
constexpr uint32_t invalid_parameter = 87;      // ERROR_INVALID_PARAMETER: reserve or commit beyond 4096, a name with a NUL
constexpr uint32_t open_failed = 110;           // ERROR_OPEN_FAILED: an open the system gave no code for
constexpr uint32_t no_unicode_translation = 1113;  // ERROR_NO_UNICODE_TRANSLATION: a narrow name that is no text
constexpr uint32_t invalid_handle = 6;          // ERROR_INVALID_HANDLE: the object is closed, or lent to a cursor
constexpr uint32_t is_a_directory = 336;        // ERROR_DIRECTORY_NOT_SUPPORTED: a directory was to be opened as a file
constexpr uint32_t line_too_long = 111;         // ERROR_BUFFER_OVERFLOW: a line longer than a range holds
}  // namespace codes

}  // namespace Brimsels

namespace Brimsels {

// The error of the last writer of this thread whose destructor finished it
// and failed (a writer that was never closed), handed over once: the call
// returns it and clears it. No error: an empty code.
BRIMSELS_API std::error_code take_unclosed_error() noexcept;

}  // namespace Brimsels
