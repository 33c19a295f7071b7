// numberfile_face FILE COUNT: numberfile through the C++ face, without
// exceptions: the writer is opened by writer(Name, Ec), each row is
// formatted in place (std::to_chars into the room that reserve() hands out,
// then commit()), and a failure anywhere is kept by the writer and reported
// once, by close(Ec).
#include <Brimsels/stream/Stream.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

// The longest row: two 20-digit numbers, the comma and the line feed.
constexpr size_t kLongestRow = 20 + 1 + 20 + 1;
static_assert(kLongestRow <= Brimsels::reserve_limit, "a row fits one reservation");

}  // namespace

int main(int argc, char** argv) {
  uint64_t Count = 0;
  if (argc != 3 || std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), Count).ec != std::errc{} ||
      Count > 4294967295u) {
    std::fprintf(stderr, "usage: numberfile_face FILE COUNT  (COUNT from 0 to 4294967295)\n");
    return 2;
  }
  std::error_code Ec;
  Brimsels::writer Writer(argv[1], Ec);
  if (Ec) {
    std::fprintf(stderr, "numberfile_face: cannot create %s: %s\n", argv[1], Ec.message().c_str());
    return 1;
  }
  int64_t Bytes = 0;
  {
    // The cursor keeps the position in locals for the loop; it hands it back
    // to the writer when it ends.
    Brimsels::write_cursor Out = Writer.cursor();
    for (uint64_t N = 1; N <= Count; ++N) {
      const std::span<char> Room = Out.reserve(kLongestRow);
      char* const End = Room.data() + Room.size();
      char* P = std::to_chars(Room.data(), End, N).ptr;
      *P++ = ',';
      P = std::to_chars(P, End, N * N).ptr;
      *P++ = '\n';
      const size_t Length = static_cast<size_t>(P - Room.data());
      Out.commit(Length);
      Bytes += static_cast<int64_t>(Length);
    }
  }
  Writer.close(Ec);  // the last block, and the first failure of any write
  if (Ec) {
    std::fprintf(stderr, "numberfile_face: cannot write %s: %s\n", argv[1], Ec.message().c_str());
    return 1;
  }
  std::printf("rows: %llu\nbytes: %lld\n", static_cast<unsigned long long>(Count), static_cast<long long>(Bytes));
  return 0;
}
