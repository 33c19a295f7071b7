// A file the caller has open and keeps: standard input, output or error, a
// descriptor (Linux) or a HANDLE (Windows). A reader or writer made on one
// never closes it.
#pragma once

#include <Brimsels/stream/Cxx20.h>

#include <cstdint>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

class BRIMSELS_API native_file final {
 public:
  // A descriptor of the caller's (Linux; 0 is standard input).
  explicit constexpr native_file(int Descriptor) noexcept : FValue(Descriptor) {}
  // A HANDLE of the caller's (Windows), as <windows.h> gives it.
  explicit native_file(void* Handle) noexcept : FValue(reinterpret_cast<intptr_t>(Handle)) {}

  // The process's standard files, looked up when a reader or writer opens
  // them (GetStdHandle on Windows; descriptors 0, 1 and 2 on Linux).
  static constexpr native_file standard(int Which) noexcept { return native_file(Which, 0); }

  // The descriptor or handle given; for a standard file, -1.
  constexpr intptr_t value() const noexcept { return FStandard < 0 ? FValue : -1; }
  // 0 standard input, 1 standard output, 2 standard error; -1: none of them.
  constexpr int standard_index() const noexcept { return FStandard; }

 private:
  constexpr native_file(int Which, int) noexcept : FValue(-1), FStandard(Which) {}
  intptr_t FValue;
  int FStandard = -1;
};

inline constexpr native_file standard_input = native_file::standard(0);
inline constexpr native_file standard_output = native_file::standard(1);
inline constexpr native_file standard_error = native_file::standard(2);

}  // namespace Brimsels
