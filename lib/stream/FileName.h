// The file names that the C++ face opens: a narrow name in UTF-8, or a
// std::filesystem::path, turned into the path the face opens once here.
#pragma once

#include <Brimsels/stream/Cxx20.h>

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

// A name to open, as the face opens it: through the calls that take a name as
// it is (on Windows the wide calls, long paths past MAX_PATH included), so that
// every name a user has can be opened. A std::filesystem::path is taken as it
// is. A narrow name is UTF-8 on Windows (one that is no UTF-8 is read in the
// ANSI code page, as a program's arguments come), its own bytes on Linux; a
// narrow name that is neither (on Windows only) makes the open fail with
// codes::no_unicode_translation rather than open a file of another name.
//
// A name that holds a NUL byte names no file: the system's calls would take
// it only up to the NUL, and so open another file. Every open refuses it with
// codes::invalid_parameter (std::errc::invalid_argument).
class BRIMSELS_API file_name final {
 public:
  file_name(const char* Name) : file_name(std::string(Name)) {}
  file_name(const std::string& Name);
  file_name(std::string_view Name) : file_name(std::string(Name)) {}
  file_name(const std::filesystem::path& Path);

  // The name in UTF-8 (as given, for a narrow one), for messages.
  const std::string& text() const noexcept { return FText; }
  // The name the face opens.
  const std::filesystem::path& path() const noexcept { return FPath; }
  bool representable() const noexcept { return FRepresentable; }
  // Whether the name holds a NUL byte.
  bool has_nul() const noexcept { return FHasNul; }

 private:
  std::string FText;
  std::filesystem::path FPath;
  bool FRepresentable = true;
  bool FHasNul = false;
};

}  // namespace Brimsels
