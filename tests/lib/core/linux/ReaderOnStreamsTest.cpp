// TCachedFileReader takes a short block for the end of the data, so it refuses
// at Open the files where that is not so, rather than end their data early:
// a pipe, a FIFO, a character device, and a file of /proc, which reports no
// size yet holds data. An empty regular file still opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

std::string OpenMessage(const std::string& Name, bool Async) {
  TCachedFileReader Reader;
  try {
    Reader.Open(Name, Async);
  } catch (const EBrimsel& E) {
    EXPECT_FALSE(HandleIsFile(Reader.Handle));
    return E.Message();
  }
  Reader.Done();
  return "opened";
}

TEST(ReaderOnStreamsTest, FilesWithoutAKnownEndAreRefusedAtOpen) {
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ASSERT_EQ(::write(Pipe[1], "1\n2\n", 4), 4);
  const std::string PipeName = "/proc/self/fd/" + std::to_string(Pipe[0]);
  TTempDir Dir;
  const std::string Empty = Dir.File("empty.txt");
  WriteWholeFile(Empty, "");
  struct TCase {
    std::string Name;
    std::string Message;
  };
  const TCase Cases[] = {
      {PipeName, "Cannot read file, because it is no disk file:\r" + PipeName},
      {"/dev/zero", "Cannot read file, because it is no disk file:\r/dev/zero"},
      {"/proc/cpuinfo", "Cannot read file, because it holds more than its size says:\r/proc/cpuinfo"},
      {Empty, "opened"},
  };
  for (const TCase& C : Cases)
    for (const bool Async : {true, false}) EXPECT_EQ(OpenMessage(C.Name, Async), C.Message) << Async;
  ::close(Pipe[0]);
  ::close(Pipe[1]);
}

}  // namespace
