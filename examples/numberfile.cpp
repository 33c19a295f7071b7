// numberfile FILE COUNT: writes a CSV file of COUNT rows "n,n*n" (n from 1),
// each row formatted straight into the writer's block through its cursor, and
// written in the background by the writer's worker.
#include <Brimsels/Brimsels.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Brimsels;

namespace {

// The longest row: two 20-digit numbers, the comma and the line feed. The
// writer's overflow room behind its data area, OverflowRoom, is a page, so a row may
// start anywhere before the end and still fit.
constexpr int32_t kLongestRow = 20 + 1 + 20 + 1;
static_assert(kLongestRow <= OverflowRoom, "a row fits in the overflow room");

// Rows go to Cursor while Remaining is positive, without a test of whether
// the row fits: a row that runs past the end of the data area lands in the
// overflow room, and Remaining goes negative by as much. The Flush that
// follows passes the full block on and carries the overflow to the front of
// the next one.
int64_t WriteRows(TCachedFileWriter& Writer, uint64_t Count) {
  int64_t Bytes = 0;
  uint8_t* Cursor = Writer.Cursor;  // in locals: the loop runs without stores to the writer
  int32_t Remaining = Writer.Remaining;
  for (uint64_t N = 1; N <= Count; ++N) {
    char* const Row = reinterpret_cast<char*>(Cursor);
    char* P = std::to_chars(Row, Row + kLongestRow, N).ptr;
    *P++ = ',';
    P = std::to_chars(P, Row + kLongestRow, N * N).ptr;
    *P++ = '\n';
    const int32_t Length = static_cast<int32_t>(P - Row);
    Cursor += Length;
    Remaining -= Length;
    Bytes += Length;
    if (Remaining <= 0) {
      Writer.Cursor = Cursor;
      Writer.Remaining = Remaining;
      Writer.Flush();
      Cursor = Writer.Cursor;
      Remaining = Writer.Remaining;
    }
  }
  Writer.Cursor = Cursor;
  Writer.Remaining = Remaining;
  // With room left in the block (Remaining > 0, always so here), Flush writes
  // the partly filled block as the last one and sets Finishing: from now on
  // the writer takes no more data, and Done only completes the write.
  Writer.Flush();
  return Bytes;
}

// The library's messages may hold line breaks; a report is one line.
std::string OneLine(std::string Text) {
  for (char& C : Text)
    if (C == '\r' || C == '\n') C = ' ';
  return Text;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t Count = 0;
  if (argc != 3 || std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), Count).ec != std::errc{} ||
      Count > 4294967295u) {
    std::fprintf(stderr, "usage: numberfile FILE COUNT  (COUNT from 0 to 4294967295)\n");
    return 2;
  }
  int64_t Bytes = 0;
  bool Finished = false;
  TCachedFileWriter Writer;
  try {
    Writer.Open(argv[1], true);  // raises when the file cannot be created; no Done then
    try {
      Bytes = WriteRows(Writer, Count);
      Finished = Writer.Finishing;
    } catch (...) {
      try {
        Writer.Done();
      } catch (...) {
      }
      throw;
    }
    Writer.Done();  // a failure of the last write is raised here, with the file closed
  } catch (const Exception& E) {
    std::fprintf(stderr, "numberfile: %s\n", OneLine(E.Message()).c_str());
    return 1;
  }
  std::printf("rows: %llu\nbytes: %lld\nfinishing: %s\n", static_cast<unsigned long long>(Count),
              static_cast<long long>(Bytes), Finished ? "yes" : "no");
  return 0;
}
