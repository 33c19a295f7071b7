// Runs the built gulptimer in a temporary folder holding a "correct_file.txt"
// made by the test, and compares its whole console text, times masked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/TempDir.h"

namespace {

const char* const Banner =
    "The benchmark shows how quickly you can read/parse files\n"
    "Testing file is \"correct_file.txt\" (about 100Mb)\n"
    "Total sum of numbers must be equal 0x2904E86C0\n"
    "\n"
    "\n"
    "Let's test methods (it may take a few minutes):\n";

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

// The program's standard output (standard error kept apart) when run with
// "-nowait" in Dir, each "... <digits>ms" shown as "... #ms".
std::string RunIn(const std::string& Dir) {
  const std::string Command =
      "cd " + Quoted(Dir) + " && " + Quoted(BRIMSELS_GULPTIMER_EXE) + " -nowait </dev/null";
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    ADD_FAILURE() << "popen failed";
    return "";
  }
  std::string Out;
  char Chunk[4096];
  size_t Got;
  while ((Got = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0) Out.append(Chunk, Got);
  const int Status = pclose(Pipe);
  EXPECT_EQ(Status, 0) << "exit status";
  return std::regex_replace(Out, std::regex(R"(\.\.\. -?[0-9]+ms\n)"), "... #ms\n");
}

std::string RunOn(const std::string& Content) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("correct_file.txt"), Content);
  return RunIn(Dir.Path());
}

std::string Runs(const std::string& Fail1, const std::string& Fail2, const std::string& Fail3) {
  auto Line = [](const std::string& Fail) {
    return Fail.empty() ? std::string() : "FAIL!!! Sum = 0x" + Fail + "\n";
  };
  return "1) \"Standard TStringList reader\"... #ms\n" + Line(Fail1) +
         "2) \"Fast buffering reader\"... #ms\n" + Line(Fail2) +
         "3) \"Using CachedFileReader\"... #ms\n" + Line(Fail3);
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
                "EConvertError: '' is not a valid integer value\n");
}

TEST(GulptimerRun, MissingFileEndsTheRunOnTheFirstHeading) {
  TTempDir Dir;
  EXPECT_EQ(RunIn(Dir.Path()),
            std::string(Banner) +
                "1) \"Standard TStringList reader\"... "
                "EFOpenError: Cannot open file correct_file.txt\n");
}

// The reference data, made by awk: 22,000 passes of 1 to 1000, CR LF ended.
TEST(GulptimerRun, ReferenceFilePassesEveryMethod) {
  TTempDir Dir;
  const std::string Make =
      "awk 'BEGIN{ORS=\"\\r\\n\"; for(p=0;p<22000;p++) for(i=1;i<=1000;i++) print i}' > " +
      Quoted(Dir.File("correct_file.txt"));
  ASSERT_EQ(std::system(Make.c_str()), 0);
  ASSERT_EQ(std::filesystem::file_size(Dir.File("correct_file.txt")), 107646000u);
  EXPECT_EQ(RunIn(Dir.Path()), Banner + Runs("", "", ""));
}

}  // namespace
