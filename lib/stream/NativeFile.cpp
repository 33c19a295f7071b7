#include <Brimsels/stream/NativeFile.h>

#include <type_traits>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels::detail {

namespace {

constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
constexpr const char* kStandardNames[3] = {"standard input", "standard output", "standard error"};

// A handle from its value: a pointer on Windows, a descriptor on Linux.
template <class THandle>
THandle FromValue(intptr_t Value) noexcept {
  if constexpr (std::is_pointer_v<THandle>)
    return reinterpret_cast<THandle>(Value);
  else
    return static_cast<THandle>(Value);
}

// Whether a standard handle is missing: null on Windows (a process started
// without that file); a descriptor is never taken as missing here.
template <class THandle>
bool Missing(THandle Handle) noexcept {
  if constexpr (std::is_pointer_v<THandle>)
    return Handle == nullptr;
  else
    return false;
}

}  // namespace

HANDLE NativeHandle(native_file File) noexcept {
  if (File.standard_index() >= 0) {
    const HANDLE Handle = GetStdHandle(kStandard[File.standard_index()]);
    // A process without that file (a service, a program started detached)
    // has a null handle there on Windows.
    return Missing(Handle) ? INVALID_HANDLE_VALUE : Handle;
  }
  return FromValue<HANDLE>(File.value());
}

std::string NativeName(native_file File) {
  if (File.standard_index() >= 0) return kStandardNames[File.standard_index()];
  return Format(std::is_pointer_v<HANDLE> ? "handle %d" : "descriptor %d", {static_cast<long long>(File.value())});
}

}  // namespace Brimsels::detail
