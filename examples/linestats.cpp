// linestats FILE: the number of lines, the number of bytes and the length of
// the longest line of a file of any size, read once, front to back, through a
// TCachedFileReader with its read-ahead.
//
// A line ends at a line feed; a carriage return just before it belongs to the
// line end. A last line without a line end still counts.
#include <Brimsels/Brimsels.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Brimsels;

namespace {

struct TLineStats {
  int64_t Lines = 0;
  int64_t Bytes = 0;
  int64_t Longest = 0;
};

// A line that grows past this many bytes without a line end is measured in
// pieces instead of being carried whole, so that memory stays bounded.
constexpr int64_t kLongestCarry = 1 << 20;

void CountLine(TLineStats& Stats, int64_t Length) {
  ++Stats.Lines;
  if (Length > Stats.Longest) Stats.Longest = Length;
}

// The reader holds the unread bytes from Cursor to Cursor + Remaining. Every
// complete line in them is counted; the incomplete line at the end is left
// unread, and the next Flush carries it in front of the next block, so the
// line is seen whole there. Finishing says that no block follows the bytes
// held.
void Measure(TCachedFileReader& Reader, TLineStats& Stats) {
  int64_t Measured = 0;  // bytes of the current line consumed in earlier pieces
  for (;;) {
    const bool Last = Reader.Finishing;
    uint8_t* Line = Reader.Cursor;
    uint8_t* const End = Reader.Cursor + Reader.Remaining;
    while (auto* Feed = static_cast<uint8_t*>(std::memchr(Line, '\n', static_cast<size_t>(End - Line)))) {
      int64_t Length = Measured + (Feed - Line);
      if (Feed > Line && Feed[-1] == '\r') --Length;
      CountLine(Stats, Length);
      Stats.Bytes += Feed + 1 - Line;
      Measured = 0;
      Line = Feed + 1;
    }
    if (Last) {
      if (End > Line || Measured > 0) CountLine(Stats, Measured + (End - Line));
      Stats.Bytes += End - Line;
      Reader.Cursor = End;
      Reader.Remaining = 0;
      return;
    }
    // A very long line: consume all of it but its last byte, which stays so
    // that a carriage return in front of the next block's line feed is seen.
    if (Measured + (End - Line) > kLongestCarry) {
      Measured += End - Line - 1;
      Stats.Bytes += End - Line - 1;
      Line = End - 1;
    }
    // Cursor + Remaining must stay at the end of the data held.
    Reader.Cursor = Line;
    Reader.Remaining = static_cast<int32_t>(End - Line);
    Reader.Flush();
  }
}

// The library's messages may hold line breaks; a report is one line.
std::string OneLine(std::string Text) {
  for (char& C : Text)
    if (C == '\r' || C == '\n') C = ' ';
  return Text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: linestats FILE\n");
    return 2;
  }
  TLineStats Stats;
  TCachedFileReader Reader;
  try {
    Reader.Open(argv[1], true);  // raises when the file cannot be opened or read; no Done then
    try {
      Measure(Reader, Stats);
    } catch (...) {
      try {
        Reader.Done();
      } catch (...) {
      }
      throw;
    }
    Reader.Done();
  } catch (const Exception& E) {
    std::fprintf(stderr, "linestats: %s\n", OneLine(E.Message()).c_str());
    return 1;
  }
  std::printf("lines: %lld\nbytes: %lld\nlongest line: %lld\n", static_cast<long long>(Stats.Lines),
              static_cast<long long>(Stats.Bytes), static_cast<long long>(Stats.Longest));
  return 0;
}
