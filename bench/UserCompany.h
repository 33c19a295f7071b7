// What a user's program holds beside its I/O: <regex>, <map>, <filesystem>
// and <iostream>, used for real. A face job's source includes this and calls
// it outside its timer, so that the job is compiled in a translation unit as
// large as a user's. GCC's inliner gives a large unit a smaller budget for
// growth, and a face whose iterator is inlined only in small units would run
// slower there; a face job in a small source would not show it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <system_error>

// The regular files of Dir whose whole name matches Pattern (ECMAScript
// syntax), by name, with their sizes. A folder that cannot be listed gives
// none.
inline std::map<std::string, std::uintmax_t> FilesMatching(const std::filesystem::path& Dir,
                                                          const std::string& Pattern) {
  std::map<std::string, std::uintmax_t> Found;
  const std::regex Re(Pattern);
  std::error_code Ec;
  for (std::filesystem::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    std::error_code SizeEc;
    if (!It->is_regular_file(SizeEc) || !std::regex_match(Name, Re)) continue;
    const std::uintmax_t Size = It->file_size(SizeEc);
    if (!SizeEc) Found.emplace(Name, Size);
  }
  return Found;
}

// "" when Dir holds a regular file Name of Size bytes; else it says what is
// there, and the same goes to Log.
inline std::string CheckFileThere(const std::filesystem::path& Dir, const std::string& Name, std::uintmax_t Size,
                                  std::ostream& Log = std::cerr) {
  // The name is matched literally: every character that ECMAScript gives a
  // meaning is escaped.
  const std::string Literal = std::regex_replace(Name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  const std::map<std::string, std::uintmax_t> Found = FilesMatching(Dir, Literal);
  const auto It = Found.find(Name);
  std::string Why;
  if (It == Found.end())
    Why = Name + ": no such file";
  else if (It->second != Size)
    Why = Name + ": " + std::to_string(It->second) + " bytes, not " + std::to_string(Size);
  if (!Why.empty()) Log << "brimbench: " << Why << '\n';
  return Why;
}
