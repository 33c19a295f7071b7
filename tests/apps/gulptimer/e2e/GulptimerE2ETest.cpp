// Runs the built gulptimer in a temporary folder holding a "correct_file.txt"
// made by the test, and compares its whole console text, times masked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/gulptimer/e2e/GulptimerText.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

const std::string& Banner = GulptimerBanner;

// The program's standard output when run with "-nowait" in Dir, times
// masked; it must exit with status 0.
std::string RunIn(const std::string& Dir) {
  const TProgramRun Run = RunProgramIn(BRIMSELS_GULPTIMER_EXE, Dir, " -nowait");
  EXPECT_EQ(Run.Status, 0) << "exit status";
  return Run.Output;
}

std::string RunOn(const std::string& Content) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("correct_file.txt"), Content);
  return RunIn(Dir.Path());
}

std::string Runs(const std::string& Fail1, const std::string& Fail2, const std::string& Fail3) {
  auto Line = [](const std::string& Fail) {
    return Fail.empty() ? std::string() : "FAIL!!! Sum = 0x" + Fail + EOL;
  };
  return "1) \"Standard TStringList reader\"... #ms" + EOL + Line(Fail1) +
         "2) \"Fast buffering reader\"... #ms" + EOL + Line(Fail2) +
         "3) \"Using CachedFileReader\"... #ms" + EOL + Line(Fail3);
}

TEST(GulptimerRun, EmptyFileFailsEveryMethodWithSumZero) {
  EXPECT_EQ(RunOn(""), Banner + Runs("0", "0", "0"));
}

TEST(GulptimerRun, NegativeSumPrintsSixteenHexDigits) {
  EXPECT_EQ(RunOn("1\r\n-3\r\n"),
            Banner + Runs("FFFFFFFFFFFFFFFE", "FFFFFFFFFFFFFFFE", "FFFFFFFFFFFFFFFE"));
}

// A wrong sum never stops the program: the in-place methods end at the long
// line, the string list reads on.
TEST(GulptimerRun, OverlongLineFailsTheInPlaceMethodsOnly) {
  EXPECT_EQ(RunOn("1\r\n" + std::string(255, '0') + "2\r\n4\r\n"), Banner + Runs("7", "1", "1"));
}

TEST(GulptimerRun, EmptyLineEndsTheRunOnTheFirstHeading) {
  EXPECT_EQ(RunOn("1\r\n\r\n2\r\n"),
            std::string(Banner) +
                "1) \"Standard TStringList reader\"... "
                "EConvertError: '' is not a valid integer value" + EOL);
}

TEST(GulptimerRun, MissingFileEndsTheRunOnTheFirstHeading) {
  TTempDir Dir;
  EXPECT_EQ(RunIn(Dir.Path()),
            std::string(Banner) +
                "1) \"Standard TStringList reader\"... "
                "EFOpenError: Cannot open file correct_file.txt" + EOL);
}

// The reference data, made independently of the programs: 22,000 passes of
// 1 to 1000, CR LF ended.
TEST(GulptimerRun, ReferenceFilePassesEveryMethod) {
  TTempDir Dir;
  ASSERT_TRUE(MakeReferenceFile(Dir.File("correct_file.txt")));
  ASSERT_EQ(std::filesystem::file_size(Dir.File("correct_file.txt")), 107646000u);
  EXPECT_EQ(RunIn(Dir.Path()), Banner + Runs("", "", ""));
}

}  // namespace
