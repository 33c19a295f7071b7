// linestats_face FILE: linestats through the C++ face (<Brimsels/stream/Stream.h>):
// the lines come as std::string_view from Brimsels::lines, whole however long
// (a long line is gathered across the blocks it spans), and the byte count
// is the file's size.
//
// A line ends at a line feed; a carriage return just before it belongs to the
// line end (line_end::crlf). A last line without a line end still counts.
#include <Brimsels/stream/Stream.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: linestats_face FILE\n");
    return 2;
  }
  int64_t Lines = 0;
  int64_t Bytes = 0;
  size_t Longest = 0;
  try {
    Brimsels::line_range Range = Brimsels::lines(argv[1], Brimsels::line_end::crlf);
    Bytes = Range.source().size();
    for (std::string_view Line : Range) {
      ++Lines;
      if (Line.size() > Longest) Longest = Line.size();
    }
  } catch (const std::exception& E) {
    // The face's file_error names the operation, the file and the cause on one line.
    std::fprintf(stderr, "linestats_face: %s\n", E.what());
    return 1;
  }
  std::printf("lines: %lld\nbytes: %lld\nlongest line: %llu\n", static_cast<long long>(Lines),
              static_cast<long long>(Bytes), static_cast<unsigned long long>(Longest));
  return 0;
}
