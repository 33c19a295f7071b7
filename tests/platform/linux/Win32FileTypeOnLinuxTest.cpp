// The Linux back end's GetFileType: what kind of file a descriptor names,
// which decides whether a reader may trust the file's size.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// A socket counts as a pipe, since neither has a size or a position that a reader could use.
TEST(GetFileTypeOnLinux, EachKindOfFileIsNamed) {
  TTempDir Dir;
  const std::string Name = Dir.File("plain.txt");
  const int File = open(Name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(File, 0);
  const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Null, 0);
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  int Pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
  const struct {
    const char* What;
    int Fd;
    DWORD Type;
  } Cases[] = {
      {"a regular file", File, 1},  // FILE_TYPE_DISK
      {"a character device", Null, 2},  // FILE_TYPE_CHAR
      {"a pipe", Pipe[0], 3},  // FILE_TYPE_PIPE
      {"a socket", Pair[0], 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // A stale code is planted first: FILE_TYPE_UNKNOWN is 0 and can be a valid answer, so callers
    // tell success from failure by the last error, which a successful call must therefore reset to
    // 0.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetFileType(static_cast<HANDLE>(C.Fd)), C.Type);
    EXPECT_EQ(GetLastError(), 0u);
  }
  for (const int Fd : {File, Null, Pipe[0], Pipe[1], Pair[0], Pair[1]}) close(Fd);
}

TEST(GetFileTypeOnLinux, AClosedDescriptorIsUnknownAndSaysWhy) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // Once both ends are closed their numbers name nothing, yet the array still holds them, which
  // gives a handle that was valid a moment ago.
  close(Pipe[0]);
  close(Pipe[1]);
  EXPECT_EQ(GetFileType(static_cast<HANDLE>(Pipe[0])), 0u);  // FILE_TYPE_UNKNOWN
  EXPECT_EQ(GetLastError(), 6u);                             // ERROR_INVALID_HANDLE
}

}  // namespace
