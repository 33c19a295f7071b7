// Runs the built pourtimer in a temporary folder and compares its whole
// console text, times masked, and the files it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "apps/pourtimer/e2e/PourtimerText.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

const std::string& Banner = PourtimerBanner;

constexpr auto ContentSize = static_cast<uintmax_t>(PourtimerContentSize);

// The program's standard output when run in Dir with Args and standard input
// at its end, times masked; it must exit with status 0.
std::string RunIn(const std::string& Dir, const std::string& Args) {
  const TProgramRun Run = RunProgramIn(BRIMSELS_POURTIMER_EXE, Dir, Args);
  EXPECT_EQ(Run.Status, 0) << "exit status";
  return Run.Output;
}

bool SameBytes(const std::string& A, const std::string& B) {
  return fs::file_size(A) == fs::file_size(B) && IsPrefixOf(A, B);
}

// A full run against a reference made independently of the program. A stale,
// longer 1.txt must be replaced, and the reference is only read.
TEST(PourtimerRun, FourMethodsWriteTheReferenceBytes) {
  TTempDir Dir;
  const std::string Reference = Dir.File("correct_file.txt");
  ASSERT_TRUE(MakeReferenceFile(Reference));
  ASSERT_EQ(fs::file_size(Reference), ContentSize);
  WriteWholeFile(Dir.File("1.txt"), "stale");
  fs::resize_file(Dir.File("1.txt"), ContentSize + 4096);
  const auto ReferenceTime = fs::last_write_time(Reference);

  EXPECT_EQ(RunIn(Dir.Path(), " -nowait"), Banner + Heading1 + Timed + Equal + Heading2 + Timed + Equal +
                                               Heading3 + Timed + Equal + Heading4 + Timed + Equal);
  for (const char* Name : {"1.txt", "2.txt", "3.txt", "4.txt"})
    EXPECT_TRUE(SameBytes(Dir.File(Name), Reference)) << Name << " differs from the reference";
  EXPECT_EQ(fs::last_write_time(Reference), ReferenceTime);
}

// The first output cannot be created: the report continues the open heading,
// no later method runs, and without "-nowait" the prompt follows and end of
// input ends the wait.
TEST(PourtimerRun, FirstOutputThatCannotBeCreatedEndsTheRunAtItsHeading) {
  TTempDir Dir;
  fs::create_directory(Dir.File("1.txt"));
  EXPECT_EQ(RunIn(Dir.Path(), ""),
            Banner + Heading1 + "EFCreateError: Cannot create file 1.txt" + EOL + EOL + "Press Enter to quit");
  for (const char* Name : {"2.txt", "3.txt", "4.txt", "correct_file.txt"})
    EXPECT_FALSE(fs::exists(Dir.File(Name))) << Name;
}

}  // namespace
