// copyfile_face SOURCE DEST: copyfile through the C++ face: the source's
// blocks as Brimsels::chunks, each written to a Brimsels::writer. Each object
// closes its file on every path; close() reports a failure of the last write.
#include <Brimsels/stream/Stream.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copyfile_face SOURCE DEST\n");
    return 2;
  }
  int64_t Bytes = 0;
  try {
    // The source first: the reader lets nobody else write to it, so a
    // destination that is the source is refused.
    Brimsels::chunk_range Source = Brimsels::chunks(argv[1]);
    Brimsels::writer Dest(argv[2]);
    for (std::span<const std::byte> Chunk : Source) {
      Dest.write(Chunk);
      Bytes += static_cast<int64_t>(Chunk.size());
    }
    Dest.close();
  } catch (const std::exception& E) {
    // The face's file_error names the operation, the file and the cause on one line.
    std::fprintf(stderr, "copyfile_face: %s\n", E.what());
    return 1;
  }
  std::printf("copied %lld bytes\n", static_cast<long long>(Bytes));
  return 0;
}
