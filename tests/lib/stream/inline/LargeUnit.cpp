// A translation unit as a user's large one is: regular expressions, maps,
// the file system and a hash map around two walks of lines(). Built -O2 by
// ctest (InlineSteps), whose check finds no step of the line iterator, nor
// its destructor, left out of line in its object file: the walk must be as fast here as in a
// small unit.
#include <Brimsels/stream/Stream.h>
#include <regex>
#include <ranges>
#include <map>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>
#include <algorithm>
#include <charconv>

std::map<std::string, int> Words(const std::string& Text) {
  std::map<std::string, int> M;
  std::regex Re("[a-z]+");
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Re); It != std::sregex_iterator(); ++It) ++M[It->str()];
  return M;
}
size_t Files(const std::string& Dir) {
  size_t N = 0;
  for (auto& E : std::filesystem::recursive_directory_iterator(Dir)) N += E.is_regular_file();
  return N;
}
int64_t Parse(const std::string& Name) {
  int64_t Sum = 0;
  for (std::string_view Line : Brimsels::lines(Name, Brimsels::line_end::any)) {
    int64_t V = 0;
    std::from_chars(Line.data(), Line.data() + Line.size(), V);
    Sum += V;
  }
  return Sum;
}
int64_t Parse2(const std::string& Name) {
  int64_t Sum = 0;
  for (std::string_view Line : Brimsels::lines(Name)) Sum += Line.size();
  std::unordered_map<std::string, std::vector<int>> U;
  for (std::string_view Line : Brimsels::lines(Name, ';')) U[std::string(Line)].push_back(1);
  return Sum + U.size();
}
int Use(int argc, char** argv) {
  std::ostringstream O;
  O << Words(argv[0]).size() << Files(argv[1]) << Parse(argv[2]) << Parse2(argv[2]);
  std::cout << O.str();
}
