// The file names that the C++ face opens: a narrow name as the library takes
// it, or a std::filesystem::path, turned into the narrow name once here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Whether a file object has a worker: with async (the default) a full block is
// written, or the next block read, in the background while the caller works
// on the other one; with sync every transfer is made in the caller's thread.
enum class mode : uint8_t { async, sync };

// What a writer does with a file that exists: truncate empties it (the
// default); append keeps it and writes on behind its end (a log that grows
// run by run), each block at the end of the file as it is then, behind what
// other programs append meanwhile. Either way a missing file is created. A
// second appender of ours is refused while the first has the file open.
enum class open_mode : uint8_t { truncate, append };

// A name to open. From a narrow string it is taken as it is; from a path it
// is the path's name for the narrow file calls, and a path that has none (on
// Windows: a character outside the ANSI code page) makes the open fail with
// codes::no_unicode_translation rather than open a file of another name.
//
// A name that holds a NUL byte names no file: the system's calls would take
// it only up to the NUL, and so open another file. Every open refuses it with
// codes::invalid_parameter (std::errc::invalid_argument).
class BRIMSELS_API file_name final {
 public:
  file_name(const char* Name) : FText(Name) {}
  file_name(const std::string& Name) : FText(Name), FHasNul(Name.find('\0') != std::string::npos) {}
  file_name(std::string_view Name) : FText(Name), FHasNul(Name.find('\0') != std::string_view::npos) {}
  file_name(const std::filesystem::path& Path);

  // The narrow name, or, when there is none, the path in UTF-8 for messages.
  const std::string& text() const noexcept { return FText; }
  bool representable() const noexcept { return FRepresentable; }
  // Whether the name holds a NUL byte.
  bool has_nul() const noexcept { return FHasNul; }

 private:
  std::string FText;
  bool FRepresentable = true;
  bool FHasNul = false;
};

}  // namespace Brimsels
