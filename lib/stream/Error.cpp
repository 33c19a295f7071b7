#include <Brimsels/stream/Error.h>

#include <algorithm>
#include <iterator>
#include <new>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/SysErrorMessage.h>

namespace Brimsels {
namespace {

constexpr uint32_t kErrnoBase = 0x20000000;

// The portable meaning of each Win32 code that has one, sorted by code. The
// codes of the system are taken as the toolchain's std::system_category
// takes them on Windows (mingw-w64's libstdc++), so that a caller's
// comparisons give the same answers with either category; the codes that
// category leaves without a meaning are given the one their cause has where
// there is one (995, 1921, the library's own codes, the Linux back end's
// codes of an errno).
struct TMeaning {
  uint32_t Code;
  std::errc Condition;
};

constexpr TMeaning kMeanings[] = {
    {1, std::errc::function_not_supported},           // ERROR_INVALID_FUNCTION
    {2, std::errc::no_such_file_or_directory},        // ERROR_FILE_NOT_FOUND
    {3, std::errc::no_such_file_or_directory},        // ERROR_PATH_NOT_FOUND
    {4, std::errc::too_many_files_open},              // ERROR_TOO_MANY_OPEN_FILES
    {5, std::errc::permission_denied},                // ERROR_ACCESS_DENIED
    {6, std::errc::bad_file_descriptor},              // ERROR_INVALID_HANDLE
    {8, std::errc::not_enough_memory},                // ERROR_NOT_ENOUGH_MEMORY
    {13, std::errc::invalid_argument},                // ERROR_INVALID_DATA
    {14, std::errc::not_enough_memory},               // ERROR_OUTOFMEMORY
    {15, std::errc::no_such_device},                  // ERROR_INVALID_DRIVE
    {17, std::errc::cross_device_link},               // ERROR_NOT_SAME_DEVICE
    {19, std::errc::read_only_file_system},           // ERROR_WRITE_PROTECT
    {20, std::errc::no_such_device},                  // ERROR_BAD_UNIT
    {21, std::errc::resource_unavailable_try_again},  // ERROR_NOT_READY
    {23, std::errc::io_error},                        // ERROR_CRC
    {25, std::errc::invalid_argument},                // ERROR_SEEK
    {27, std::errc::invalid_argument},                // ERROR_SECTOR_NOT_FOUND
    {29, std::errc::io_error},                        // ERROR_WRITE_FAULT
    {30, std::errc::io_error},                        // ERROR_READ_FAULT
    {32, std::errc::device_or_resource_busy},         // ERROR_SHARING_VIOLATION
    {33, std::errc::device_or_resource_busy},         // ERROR_LOCK_VIOLATION
    {36, std::errc::no_lock_available},               // ERROR_SHARING_BUFFER_EXCEEDED
    {39, std::errc::no_space_on_device},              // ERROR_HANDLE_DISK_FULL
    {50, std::errc::function_not_supported},          // ERROR_NOT_SUPPORTED
    {53, std::errc::no_such_file_or_directory},       // ERROR_BAD_NETPATH
    {55, std::errc::no_such_file_or_directory},       // ERROR_DEV_NOT_EXIST
    {58, std::errc::function_not_supported},          // ERROR_BAD_NET_RESP
    {59, std::errc::io_error},                        // ERROR_UNEXP_NET_ERR
    {64, std::errc::no_such_file_or_directory},       // ERROR_NETNAME_DELETED
    {67, std::errc::no_such_file_or_directory},       // ERROR_BAD_NET_NAME
    {80, std::errc::file_exists},                     // ERROR_FILE_EXISTS
    {82, std::errc::operation_not_permitted},         // ERROR_CANNOT_MAKE
    {87, std::errc::invalid_argument},                // ERROR_INVALID_PARAMETER
    {89, std::errc::resource_unavailable_try_again},  // ERROR_NO_PROC_SLOTS
    {104, std::errc::interrupted},                    // ERROR_INVALID_AT_INTERRUPT_TIME
    {109, std::errc::broken_pipe},                    // ERROR_BROKEN_PIPE
    {111, std::errc::value_too_large},                // ERROR_BUFFER_OVERFLOW: a line longer than a range takes
    {112, std::errc::no_space_on_device},             // ERROR_DISK_FULL
    {113, std::errc::too_many_files_open_in_system},  // ERROR_NO_MORE_SEARCH_HANDLES
    {120, std::errc::function_not_supported},         // ERROR_CALL_NOT_IMPLEMENTED
    {123, std::errc::no_such_file_or_directory},      // ERROR_INVALID_NAME
    {126, std::errc::no_such_file_or_directory},      // ERROR_MOD_NOT_FOUND
    {127, std::errc::no_such_process},                // ERROR_PROC_NOT_FOUND
    {129, std::errc::device_or_resource_busy},        // ERROR_CHILD_NOT_COMPLETE
    {131, std::errc::invalid_argument},               // ERROR_NEGATIVE_SEEK
    {145, std::errc::directory_not_empty},            // ERROR_DIR_NOT_EMPTY
    {156, std::errc::io_error},                       // ERROR_SIGNAL_REFUSED
    {161, std::errc::no_such_file_or_directory},      // ERROR_BAD_PATHNAME
    {162, std::errc::device_or_resource_busy},        // ERROR_SIGNAL_PENDING
    {164, std::errc::resource_unavailable_try_again}, // ERROR_MAX_THRDS_REACHED
    {170, std::errc::device_or_resource_busy},        // ERROR_BUSY
    {183, std::errc::file_exists},                    // ERROR_ALREADY_EXISTS
    {191, std::errc::executable_format_error},        // ERROR_INVALID_EXE_SIGNATURE
    {192, std::errc::executable_format_error},        // ERROR_EXE_MARKED_INVALID
    {193, std::errc::executable_format_error},        // ERROR_BAD_EXE_FORMAT
    {197, std::errc::executable_format_error},        // ERROR_IOPL_NOT_ENABLED
    {205, std::errc::io_error},                       // ERROR_NO_SIGNAL_SENT
    {206, std::errc::filename_too_long},              // ERROR_FILENAME_EXCED_RANGE
    {208, std::errc::invalid_argument},               // ERROR_META_EXPANSION_TOO_LONG
    {209, std::errc::invalid_argument},               // ERROR_INVALID_SIGNAL_NUMBER
    {210, std::errc::invalid_argument},               // ERROR_THREAD_1_INACTIVE
    {216, std::errc::executable_format_error},        // ERROR_EXE_MACHINE_TYPE_MISMATCH
    {223, std::errc::file_too_large},                 // ERROR_FILE_TOO_LARGE
    {230, std::errc::invalid_argument},               // ERROR_BAD_PIPE
    {231, std::errc::device_or_resource_busy},        // ERROR_PIPE_BUSY
    {232, std::errc::broken_pipe},                    // ERROR_NO_DATA
    {233, std::errc::broken_pipe},                    // ERROR_PIPE_NOT_CONNECTED: no process at the other end
    {234, std::errc::message_size},                   // ERROR_MORE_DATA
    {254, std::errc::invalid_argument},               // ERROR_INVALID_EA_NAME
    {267, std::errc::not_a_directory},                // ERROR_DIRECTORY
    {288, std::errc::operation_not_permitted},        // ERROR_NOT_OWNER
    {336, std::errc::is_a_directory},                 // ERROR_DIRECTORY_NOT_SUPPORTED
    {487, std::errc::invalid_argument},               // ERROR_INVALID_ADDRESS
    {535, std::errc::device_or_resource_busy},        // ERROR_PIPE_CONNECTED
    {995, std::errc::operation_canceled},             // ERROR_OPERATION_ABORTED
    {996, std::errc::resource_unavailable_try_again}, // ERROR_IO_INCOMPLETE
    {997, std::errc::resource_unavailable_try_again}, // ERROR_IO_PENDING
    {998, std::errc::bad_address},                    // ERROR_NOACCESS
    {1006, std::errc::no_such_device_or_address},     // ERROR_FILE_INVALID
    {1008, std::errc::invalid_argument},              // ERROR_NO_TOKEN
    {1053, std::errc::device_or_resource_busy},       // ERROR_SERVICE_REQUEST_TIMEOUT
    {1067, std::errc::bad_address},                   // ERROR_PROCESS_ABORTED
    {1100, std::errc::no_space_on_device},            // ERROR_END_OF_MEDIA
    {1101, std::errc::io_error},                      // ERROR_FILEMARK_DETECTED
    {1102, std::errc::io_error},                      // ERROR_BEGINNING_OF_MEDIA
    {1103, std::errc::io_error},                      // ERROR_SETMARK_DETECTED
    {1104, std::errc::io_error},                      // ERROR_NO_DATA_DETECTED
    {1106, std::errc::io_error},                      // ERROR_INVALID_BLOCK_LENGTH
    {1111, std::errc::io_error},                      // ERROR_BUS_RESET
    {1113, std::errc::illegal_byte_sequence},         // ERROR_NO_UNICODE_TRANSLATION
    {1117, std::errc::io_error},                      // ERROR_IO_DEVICE
    {1129, std::errc::io_error},                      // ERROR_EOM_OVERFLOW
    {1131, std::errc::resource_deadlock_would_occur}, // ERROR_POSSIBLE_DEADLOCK
    {1142, std::errc::too_many_links},                // ERROR_TOO_MANY_LINKS
    {1165, std::errc::io_error},                      // ERROR_DEVICE_REQUIRES_CLEANING
    {1166, std::errc::io_error},                      // ERROR_DEVICE_DOOR_OPEN
    {1200, std::errc::no_such_device},                // ERROR_BAD_DEVICE
    {1223, std::errc::interrupted},                   // ERROR_CANCELLED
    {1225, std::errc::connection_refused},            // ERROR_CONNECTION_REFUSED
    {1295, std::errc::no_space_on_device},            // ERROR_DISK_QUOTA_EXCEEDED
    {1314, std::errc::operation_not_permitted},       // ERROR_PRIVILEGE_NOT_HELD
    {1332, std::errc::invalid_argument},              // ERROR_NONE_MAPPED
    {1392, std::errc::file_exists},                   // ERROR_FILE_CORRUPT
    {1393, std::errc::io_error},                      // ERROR_DISK_CORRUPT
    {1450, std::errc::file_too_large},                // ERROR_NO_SYSTEM_RESOURCES
    {1451, std::errc::resource_unavailable_try_again},  // ERROR_NONPAGED_SYSTEM_RESOURCES
    {1452, std::errc::resource_unavailable_try_again},  // ERROR_PAGED_SYSTEM_RESOURCES
    {1453, std::errc::resource_unavailable_try_again},  // ERROR_WORKING_SET_QUOTA
    {1454, std::errc::resource_unavailable_try_again},  // ERROR_PAGEFILE_QUOTA
    {1455, std::errc::resource_unavailable_try_again},  // ERROR_COMMITMENT_LIMIT
    {1460, std::errc::device_or_resource_busy},       // ERROR_TIMEOUT
    {1816, std::errc::io_error},                      // ERROR_NOT_ENOUGH_QUOTA
    {1921, std::errc::too_many_symbolic_link_levels}, // ERROR_CANT_RESOLVE_FILENAME
    {2202, std::errc::invalid_argument},              // ERROR_BAD_USERNAME
    {2401, std::errc::resource_unavailable_try_again},  // ERROR_OPEN_FILES
    {2402, std::errc::resource_unavailable_try_again},  // ERROR_ACTIVE_CONNECTIONS
    {2404, std::errc::resource_unavailable_try_again},  // ERROR_DEVICE_IN_USE
    {8341, std::errc::io_error},                      // ERROR_DS_GENERIC_ERROR
};

static_assert(std::is_sorted(std::begin(kMeanings), std::end(kMeanings),
                             [](const TMeaning& A, const TMeaning& B) { return A.Code < B.Code; }));

// The category is never destroyed: a writer of static storage that is
// finished at exit, after the statics made later than it are gone, still
// builds its message with it. std::error_category has a virtual destructor,
// so error_category() makes it in storage of its own and nothing ends it.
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
    const auto Key = static_cast<uint32_t>(Code);
    const TMeaning* const At = std::lower_bound(std::begin(kMeanings), std::end(kMeanings), Key,
                                                [](const TMeaning& M, uint32_t K) { return M.Code < K; });
    if (At != std::end(kMeanings) && At->Code == Key) return At->Condition;
    return std::error_condition(Code, *this);
  }
};

// The failure of the last writer of this thread that its destructor finished.
thread_local std::error_code UnclosedError;

}  // namespace

const std::error_category& error_category() noexcept {
  // Made in place on first use and never destroyed (see TCategory).
  alignas(TCategory) static unsigned char Storage[sizeof(TCategory)];
  static const TCategory* const Category = new (Storage) TCategory;
  return *Category;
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

[[noreturn]] void RaiseNulName(const char* Operation, const std::string& Name) {
  throw file_error(make_error_code(codes::invalid_parameter), Operation, Name, "the name holds a NUL byte");
}

[[noreturn]] void RaiseNoNarrowName(const char* Operation, const std::string& Name) {
  throw file_error(make_error_code(codes::no_unicode_translation), Operation, Name,
                   "the name is no text in UTF-8 or in the ANSI code page");
}

}  // namespace detail

}  // namespace Brimsels
