#include <Brimsels/stream/Error.h>

#include <new>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/SysErrorMessage.h>

namespace Brimsels {
namespace {

constexpr uint32_t kErrnoBase = 0x20000000;

class TCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "brimsels"; }
  std::string message(int Code) const override {
    const std::error_condition Portable = default_error_condition(Code);
    if (Portable.category() == std::generic_category()) return Portable.message();
    return detail::OneLine(SysErrorMessage(static_cast<DWORD>(Code)));
  }
  // The portable meaning of the codes that have one, so that a caller
  // compares with std::errc alike on both platforms.
  std::error_condition default_error_condition(int Code) const noexcept override {
    // The customer bit marks a code made of an errno that has no Win32 code
    // of its own (only the Linux back end makes them).
    if ((static_cast<uint32_t>(Code) & kErrnoBase) != 0)
      return std::error_condition(static_cast<int>(static_cast<uint32_t>(Code) & ~kErrnoBase), std::generic_category());
    switch (Code) {
      case 1:     // ERROR_INVALID_FUNCTION
        return std::errc::function_not_supported;
      case 109:   // ERROR_BROKEN_PIPE
      case 232:   // ERROR_NO_DATA
        return std::errc::broken_pipe;
      case 111:   // ERROR_BUFFER_OVERFLOW
        return std::errc::value_too_large;
      case 206:   // ERROR_FILENAME_EXCED_RANGE
        return std::errc::filename_too_long;
      case 267:   // ERROR_DIRECTORY
        return std::errc::not_a_directory;
      case 336:   // ERROR_DIRECTORY_NOT_SUPPORTED
        return std::errc::is_a_directory;
      case 2:     // ERROR_FILE_NOT_FOUND
      case 3:     // ERROR_PATH_NOT_FOUND
        return std::errc::no_such_file_or_directory;
      case 4:     // ERROR_TOO_MANY_OPEN_FILES
        return std::errc::too_many_files_open;
      case 5:     // ERROR_ACCESS_DENIED
        return std::errc::permission_denied;
      case 6:     // ERROR_INVALID_HANDLE
        return std::errc::bad_file_descriptor;
      case 8:     // ERROR_NOT_ENOUGH_MEMORY
      case 14:    // ERROR_OUTOFMEMORY
        return std::errc::not_enough_memory;
      case 19:    // ERROR_WRITE_PROTECT
        return std::errc::read_only_file_system;
      case 29:    // ERROR_WRITE_FAULT
      case 30:    // ERROR_READ_FAULT
      case 1117:  // ERROR_IO_DEVICE
        return std::errc::io_error;
      case 32:    // ERROR_SHARING_VIOLATION
      case 33:    // ERROR_LOCK_VIOLATION
        return std::errc::device_or_resource_busy;
      case 39:    // ERROR_HANDLE_DISK_FULL
      case 112:   // ERROR_DISK_FULL
      case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
        return std::errc::no_space_on_device;
      case 80:    // ERROR_FILE_EXISTS
      case 183:   // ERROR_ALREADY_EXISTS
        return std::errc::file_exists;
      case 87:    // ERROR_INVALID_PARAMETER
        return std::errc::invalid_argument;
      case 123:   // ERROR_INVALID_NAME
        return std::errc::invalid_argument;
      case 223:   // ERROR_FILE_TOO_LARGE
        return std::errc::file_too_large;
      case 1113:  // ERROR_NO_UNICODE_TRANSLATION
        return std::errc::illegal_byte_sequence;
      default:
        return std::error_condition(Code, *this);
    }
  }
};

// The failure of the last writer of this thread that its destructor finished.
thread_local std::error_code UnclosedError;

}  // namespace

const std::error_category& error_category() noexcept {
  static const TCategory Category;
  return Category;
}

std::error_code take_unclosed_error() noexcept {
  const std::error_code Code = UnclosedError;
  UnclosedError.clear();
  return Code;
}

namespace detail {

std::error_code CurrentError(uint32_t Fallback) noexcept {
  try {
    throw;
  } catch (const EOSError& E) {
    return make_error_code(E.ErrorCode);
  } catch (const EOutOfMemory&) {
    return make_error_code(codes::not_enough_memory);
  } catch (const std::bad_alloc&) {
    return make_error_code(codes::not_enough_memory);
  } catch (...) {
    return make_error_code(Fallback);
  }
}

uint32_t OpenFailureCode(const file_name& Name) noexcept {
  // Kept by the file object when its open failed: by the time a handler runs,
  // raising the exception may have reset GetLastError.
  const DWORD Code = TakeOpenFailureCode();
  if (Code == ERROR_SUCCESS) return codes::open_failed;
  // Both systems refuse to open a directory as "access denied".
  if (Code == 5) {
    const DWORD Attributes = FileAttributesOfPath(Name.path());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return codes::is_a_directory;
  }
  return Code;
}

file_error CurrentFileError(const char* Operation, const std::string& Name, uint32_t Fallback, bool Opening) {
  try {
    throw;
  } catch (const file_error& E) {
    return E;
  } catch (const EOSError& E) {
    return file_error(make_error_code(E.ErrorCode), Operation, Name);
  } catch (const EOutOfMemory&) {
    return file_error(make_error_code(codes::not_enough_memory), Operation, Name);
  } catch (const std::bad_alloc&) {
    return file_error(make_error_code(codes::not_enough_memory), Operation, Name);
  } catch (const Exception& E) {
    if (Opening) {
      const uint32_t Code = OpenFailureCode(file_name(Name));
      // Refused without a code of the system: the library's reason says why.
      if (Code != codes::open_failed) return file_error(make_error_code(Code), Operation, Name);
    }
    return file_error(make_error_code(Fallback), Operation, Name, E.Message());
  } catch (const std::exception& E) {
    return file_error(make_error_code(Fallback), Operation, Name, E.what());
  } catch (...) {
    return file_error(make_error_code(Fallback), Operation, Name);
  }
}

std::string OneLine(const std::string& Text) {
  std::string Line;
  Line.reserve(Text.size());
  bool Break = false;
  for (const char C : Text) {
    if (C == '\r' || C == '\n') {
      Break = true;
      continue;
    }
    if (Break && !Line.empty()) Line += ' ';
    Break = false;
    Line += C;
  }
  while (!Line.empty() && Line.back() == ' ') Line.pop_back();
  return Line;
}

void KeepUnclosedError(std::error_code Code) noexcept { UnclosedError = Code; }

[[noreturn]] void RaiseNoNarrowName(const char* Operation, const std::string& Name) {
  throw file_error(make_error_code(codes::no_unicode_translation), Operation, Name,
                   "the name is no text in UTF-8 or in the ANSI code page");
}

}  // namespace detail

}  // namespace Brimsels
