// brimbench's progress line: only to a terminal, never with --quiet, rewritten
// in place and taken away before other output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/Progress.h"

// Covers the decision, the wording and the output of the progress line separately: ProgressWanted
// judges a descriptor and the quiet flag, ProgressText composes the words, and TProgress writes
// them to a stream. The output tests use a temporary file, so they can compare the exact bytes
// without a terminal.
TEST(BenchProgress, ShownOnATerminalOnly) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  EXPECT_FALSE(ProgressWanted(Pipe[1], false));
  close(Pipe[0]);
  close(Pipe[1]);

  // The null device is a character device like a terminal, but not a terminal.
  const int File = open("/dev/null", O_WRONLY);
  ASSERT_GE(File, 0);
  EXPECT_FALSE(ProgressWanted(File, false));
  close(File);

  // O_NOCTTY keeps the pair from becoming the test process's controlling terminal. The other end
  // can be opened only after grantpt and unlockpt.
  const int Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (Master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_EQ(grantpt(Master), 0);
  ASSERT_EQ(unlockpt(Master), 0);
  const int Terminal = open(ptsname(Master), O_RDWR | O_NOCTTY);
  ASSERT_GE(Terminal, 0);
  EXPECT_TRUE(ProgressWanted(Terminal, false));
  EXPECT_FALSE(ProgressWanted(Terminal, true));  // --quiet
  close(Terminal);
  close(Master);
}

TEST(BenchProgress, TextNamesTheRoundTheJobAndTheContender) {
  EXPECT_EQ(ProgressText(2, 5, "write", 3, 7, "Fast CachedFileWriter"),
            "round 2 of 5, write 3 of 7: Fast CachedFileWriter");
}

namespace {
// The stream must still stand at its end, because its position is taken as the length of the text.
std::string Written(std::FILE* F) {
  std::fflush(F);
  std::string Text(static_cast<size_t>(std::ftell(F)), '\0');
  std::rewind(F);
  EXPECT_EQ(std::fread(Text.data(), 1, Text.size(), F), Text.size());
  return Text;
}
}  // namespace

TEST(BenchProgress, RewrittenInPlaceAndClearedOnce) {
  std::FILE* F = std::tmpfile();
  ASSERT_NE(F, nullptr);
  TProgress Progress(F, true);
  Progress.Clear();  // nothing shown: nothing to take away
  Progress.Show("round 1 of 2");
  Progress.Show("round 2 of 2");
  Progress.Clear();
  Progress.Clear();
  // The escape sequence erases to the end of the line, so a shorter text leaves no tail of a
  // longer one. The second Clear adds nothing.
  EXPECT_EQ(Written(F), "\rbrimbench: round 1 of 2\x1b[K\rbrimbench: round 2 of 2\x1b[K\r\x1b[K");
  std::fclose(F);
}

TEST(BenchProgress, SilentWhenNotWanted) {
  std::FILE* F = std::tmpfile();
  ASSERT_NE(F, nullptr);
  TProgress Progress(F, false);
  Progress.Show("round 1 of 2");
  Progress.Clear();
  EXPECT_EQ(Written(F), "");
  std::fclose(F);
}
