// The string list, loaded from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Brimsels/platform/rtl/Exceptions.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Raised for an index outside a string list: "List index out of bounds (%d)".
BRIMSELS_DECLARE_EXCEPTION(EStringListError, Exception);

// A list of lines loaded from a file.
class BRIMSELS_PLATFORM_API TStringList final {
 public:
  // Reads the file whole (opened with fmOpenRead | fmShareDenyWrite) and
  // splits it into lines: a line ends at CR, at LF or at the pair CR LF; LF CR
  // is two line ends; a NUL byte ends the text; the last line needs no line
  // end, and a line end at the very end adds no empty line. Failure to open
  // raises EFOpenError "Cannot open file %s".
  void LoadFromFile(const std::string& FileName);

  int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
  const std::string& Strings(int32_t Index) const;

 private:
  std::vector<std::string> FStrings;
};

}  // namespace Brimsels
