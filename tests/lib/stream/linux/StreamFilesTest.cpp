// Files without a size read through the face: a pipe and a FIFO whose writer
// pauses between its pieces, a character device and a file of /proc give
// every byte up to the real end of their data, in both modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

using Brimsels::line_end;
using Brimsels::mode;

// Numbered lines, some 1.3 MB: more than a block, and far more than a pipe holds.
std::string NumberedLines() {
  std::string Text;
  for (int I = 1; I <= 200000; ++I) Text += std::to_string(I) + "\n";
  return Text;
}

// A reader that stops early must not leave the writer blocked, nor end the
// test with SIGPIPE: the writer then sees EPIPE and stops.
struct TNoSigPipe {
  TNoSigPipe() { ::signal(SIGPIPE, SIG_IGN); }
};

// Writes Text to Fd in pieces of Piece bytes with a pause after each of the
// first few, then closes Fd.
void WriteInPieces(int Fd, const std::string& Text, size_t Piece) {
  size_t At = 0;
  int Pauses = 0;
  while (At < Text.size()) {
    const size_t Size = std::min(Piece, Text.size() - At);
    const ssize_t N = ::write(Fd, Text.data() + At, Size);
    if (N <= 0) break;
    At += static_cast<size_t>(N);
    if (Pauses++ < 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(Fd);
}

std::string ReadAll(const std::string& Name, mode Mode) {
  std::string Got;
  for (std::span<const std::byte> Chunk : Brimsels::chunks(Brimsels::reader(Name, Mode)))
    Got.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
  return Got;
}

size_t CountLines(const std::string& Name, mode Mode, std::error_code& Ec) {
  size_t Lines = 0;
  Brimsels::line_range Range = Brimsels::lines(Brimsels::reader(Name, Ec, Mode));
  for (std::string_view Line : Range) Lines += !Line.empty();
  if (!Ec) Ec = Range.error();
  return Lines;
}

TEST(StreamFilesTest, APipeGivesEveryByteInBothModes) {
  const TNoSigPipe NoSigPipe;
  const std::string Text = NumberedLines();
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    std::thread Writer(WriteInPieces, Pipe[1], std::cref(Text), 10000);
    std::string Got;
    try {
      Got = ReadAll("/proc/self/fd/" + std::to_string(Pipe[0]), Mode);
    } catch (...) {
      ADD_FAILURE() << "the pipe could not be read";
    }
    ::close(Pipe[0]);
    Writer.join();
    EXPECT_TRUE(Got == Text) << Got.size() << " bytes of " << Text.size();
  }
}

TEST(StreamFilesTest, AFifoWhoseWriterPausesGivesEveryLine) {
  const TNoSigPipe NoSigPipe;
  TTempDir Dir;
  const std::string Name = Dir.File("fifo");
  ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0);
  const std::string Text = NumberedLines();
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    std::thread Writer([&] {
      const int Fd = ::open(Name.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
      if (Fd >= 0) WriteInPieces(Fd, Text, 3000);
    });
    std::error_code Ec;
    const size_t Lines = CountLines(Name, Mode, Ec);
    Writer.join();
    EXPECT_FALSE(Ec) << Ec.message();
    EXPECT_EQ(Lines, 200000u);
  }
}

TEST(StreamFilesTest, CharacterDevicesAreReadToTheirEnd) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    EXPECT_EQ(ReadAll("/dev/null", Mode), "");
    // A device without an end: its blocks come full, as many as are asked for.
    size_t Bytes = 0;
    bool Zeros = true;
    for (std::span<const std::byte> Chunk : Brimsels::chunks(Brimsels::reader("/dev/zero", Mode))) {
      for (const std::byte B : Chunk) Zeros = Zeros && B == std::byte{0};
      Bytes += Chunk.size();
      if (Bytes >= 3 * 262144) break;
    }
    EXPECT_EQ(Bytes, 3u * 262144);
    EXPECT_TRUE(Zeros);
  }
}

// The lines std::getline finds in Name, empty ones left out.
size_t GetlineCount(const char* Name) {
  std::ifstream In(Name);
  std::string Line;
  size_t Lines = 0;
  while (std::getline(In, Line)) Lines += !Line.empty();
  return Lines;
}

// /proc files report a size of 0 and are read a page at a time. The mount
// table can change while the test runs (another program mounts something), so
// each count is held against getline's count just before and just after it.
TEST(StreamFilesTest, AProcFileGivesAllItsLines) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    for (const char* Name : {"/proc/self/mountinfo", "/proc/cpuinfo"}) {
      SCOPED_TRACE(Name);
      std::error_code Ec;
      const size_t Before = GetlineCount(Name);
      const size_t Got = CountLines(Name, Mode, Ec);
      const size_t After = GetlineCount(Name);
      ASSERT_GT(Before, 0u);
      EXPECT_TRUE(Got == Before || Got == After) << Got << " lines, getline " << Before << " then " << After;
      EXPECT_FALSE(Ec) << Ec.message();
    }
  }
}

}  // namespace
