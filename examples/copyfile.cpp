// copyfile SOURCE DEST: copies a file through a TCachedFileReader and a
// TCachedFileWriter, both asynchronous: the reader's worker reads the next
// block while this one is copied, and the writer's worker writes the last
// full block while the next one fills.
#include <Brimsels/Brimsels.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Brimsels;

namespace {

// Moves the reader's unread bytes into the writer's block through both
// cursors. Each side is flushed when its block is used up: the reader's
// Flush hands over the block read ahead and starts the next read, the
// writer's (at Remaining 0) passes the full block to its worker and takes
// the one written before. Writer.Write is not used for this: it sends whole
// blocks straight from the caller's memory, synchronously.
int64_t Copy(TCachedFileReader& Reader, TCachedFileWriter& Writer) {
  int64_t Bytes = 0;
  for (;;) {
    while (Reader.Remaining > 0) {
      const int32_t Count = std::min(Reader.Remaining, Writer.Remaining);
      std::memcpy(Writer.Cursor, Reader.Cursor, static_cast<size_t>(Count));
      Reader.Cursor += Count;
      Reader.Remaining -= Count;
      Writer.Cursor += Count;
      Writer.Remaining -= Count;
      Bytes += Count;
      if (Writer.Remaining == 0) Writer.Flush();
    }
    if (Reader.Finishing) return Bytes;  // no block follows the one just copied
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: copyfile SOURCE DEST\n");
    return 2;
  }
  int64_t Bytes = 0;
  TCachedFileReader Reader;
  TCachedFileWriter Writer;
  try {
    Reader.Open(argv[1], true);  // raises when the source cannot be read; no Done then
    try {
      // Raises when the destination cannot be created, and also when it is
      // the source: the reader lets nobody else write to it.
      Writer.Open(argv[2], true);
    } catch (...) {
      Reader.Done();
      throw;
    }
    try {
      Bytes = Copy(Reader, Writer);
    } catch (...) {
      try {
        Writer.Done();
      } catch (...) {
      }
      try {
        Reader.Done();
      } catch (...) {
      }
      throw;
    }
    // The writer first: its Done writes the last block and raises a failure
    // of any write still outstanding; the reader holds nothing of value.
    try {
      Writer.Done();
    } catch (...) {
      Reader.Done();
      throw;
    }
    Reader.Done();
  } catch (const Exception& E) {
    std::fprintf(stderr, "copyfile: %s\n", OneLine(E.Message()).c_str());
    return 1;
  }
  std::printf("copied %lld bytes\n", static_cast<long long>(Bytes));
  return 0;
}
