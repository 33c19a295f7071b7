// gulptimer on a data file that is missing, a folder, or held exclusively by
// another opener: the run ends with the one report line of the failing
// method, without a crash, and the program exits with status 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/gulptimer/e2e/GulptimerText.h"
#include <Brimsels/platform/Win32.h>
#include "support/Platform.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

const std::string& Banner = GulptimerBanner;

// The first method's heading, continued by the shell's report.
const std::string CannotOpen =
    "1) \"Standard TStringList reader\"... EFOpenError: Cannot open file correct_file.txt" + EOL;

void ExpectCleanRun(const TProgramRun& Run, const std::string& Output) {
  EXPECT_EQ(Run.Signal, 0) << "gulptimer was killed by a signal";
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Output, Output);
}

TEST(GulptimerBadInput, MissingDataFile) {
  TTempDir Dir;
  ExpectCleanRun(RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), " -nowait"), Banner + CannotOpen);
}

// The program's own standard output (a pipe here, not the tests' capture)
// takes its bytes unchanged: on Windows a stream left in text mode would turn
// every line end into CR CR LF.
TEST(GulptimerBadInput, EachLineEndReachesThePipeUnchanged) {
  TTempDir Dir;
  const TProgramRun Run = RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), " -nowait");
  size_t Lines = 0;
  for (size_t At = Run.Output.find('\n'); At != std::string::npos; At = Run.Output.find('\n', At + 1)) {
    ++Lines;
#ifdef _WIN32
    ASSERT_TRUE(At >= 1 && Run.Output[At - 1] == '\r') << "a bare line feed at " << At;
    EXPECT_FALSE(At >= 2 && Run.Output[At - 2] == '\r') << "CR CR LF at " << At;
#else
    EXPECT_FALSE(At >= 1 && Run.Output[At - 1] == '\r') << "a carriage return before the line feed at " << At;
#endif
  }
  EXPECT_GE(Lines, 3u) << Run.Output;
}

TEST(GulptimerBadInput, DanglingLinkInPlaceOfTheDataFile) {
  BRIMSELS_SKIP_ON_WINDOWS(
      "no symbolic link to be made: mingw's std::filesystem has none, wine's CreateSymbolicLinkA makes none");
  TTempDir Dir;
  fs::create_symlink(Dir.File("gone.txt"), Dir.File("correct_file.txt"));
  ExpectCleanRun(RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), " -nowait"), Banner + CannotOpen);
}

TEST(GulptimerBadInput, FolderInPlaceOfTheDataFile) {
  TTempDir Dir;
  ASSERT_TRUE(fs::create_directory(Dir.File("correct_file.txt")));
  ExpectCleanRun(RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), " -nowait"), Banner + CannotOpen);
}

// Another opener that shares nothing (share mode 0) keeps every method out;
// the prompt still follows when "-nowait" is not given, and end of input ends
// the wait.
TEST(GulptimerBadInput, DataFileHeldExclusivelyByAnotherOpener) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("correct_file.txt"), "1\r\n2\r\n");
  const HANDLE Held = CreateFileA(Dir.File("correct_file.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_TRUE(HandleIsFile(Held));
  ExpectCleanRun(RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), ""),
                 Banner + CannotOpen + EOL + "Press Enter to quit");
  CloseHandle(Held);
}

// Unreadable lines end the run at the string list; bytes no parser expects
// only make the in-place methods' sums wrong.
TEST(GulptimerBadInput, BinaryDataFile) {
  TTempDir Dir;
  std::string Junk;
  for (int I = 0; I < 70000; ++I) Junk += static_cast<char>(1 + (I * 7919) % 255);  // no NUL, which ends the text
  WriteWholeFile(Dir.File("correct_file.txt"), Junk);
  const TProgramRun Run = RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir.Path(), " -nowait");
  EXPECT_EQ(Run.Signal, 0);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Output.rfind(Banner + "1) \"Standard TStringList reader\"... EConvertError: '", 0), 0u) << Run.Output;
}

}  // namespace
