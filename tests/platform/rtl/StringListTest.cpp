/*
 * Writes small files into a temporary directory, loads them into a TStringList and compares the
 * resulting lines, so the rules for splitting text are checked through the same path a caller
 * uses. Parameterised cases cover the splitting, and separate tests cover the mode the file is
 * opened in, a large file, and failures of the open and the read. The failure test reuses one
 * loaded list throughout, because it checks that a failed load leaves the earlier lines in place.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <Brimsels/platform/Classes.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// A read that fails with a device error: read(2) with EIO on Linux, ReadFile
// with ERROR_IO_DEVICE on Windows.
#ifdef _WIN32
const sys::TFault kReadFails{sys::Op::ReadFile, 1, ERROR_IO_DEVICE};
#else
const sys::TFault kReadFails{sys::Op::Read, 1, EIO};
#endif

// Copies the list out through Count and Strings, so one comparison covers the number of lines,
// their order and their text.
std::vector<std::string> Lines(const TStringList& L) {
  std::vector<std::string> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(L.Strings(I));
  return V;
}

struct TSplitCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Lines;
};

void PrintTo(const TSplitCase& C, std::ostream* Os) { *Os << C.Name; }

class StringListSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(StringListSplit, LinesAsTheTextHoldsThem) {
  TTempDir Dir;
  const std::string Name = Dir.File("correct_file.txt");
  WriteWholeFile(Name, GetParam().Text);
  TStringList L;
  L.LoadFromFile(Name);
  EXPECT_EQ(Lines(L), GetParam().Lines);
}

using V = std::vector<std::string>;

// In "1\n\r2" the line feed ends "1" and the carriage return ends an empty line, hence three
// lines. Texts with a zero byte pass their length, since a plain literal would stop at the zero,
// and are split after \0 so that the digit behind it is not read as part of an octal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringListSplit,
    ::testing::Values(
        TSplitCase{"Empty", "", V{}},
        TSplitCase{"NoLineEnd", "1", V{"1"}},
        TSplitCase{"CrLf", "1\r\n2\r\n", V{"1", "2"}},
        TSplitCase{"EveryKindOfEnd", "1\r2\n3\r\n4", V{"1", "2", "3", "4"}},
        TSplitCase{"LfCrIsTwoEnds", "1\n\r2", V{"1", "", "2"}},
        TSplitCase{"EmptyLine", "1\r\n\r\n2\r\n", V{"1", "", "2"}},
        TSplitCase{"OnlyALineEnd", "\r\n", V{""}},
        TSplitCase{"TwoLineFeeds", "\n\n", V{"", ""}},
        TSplitCase{"TwoCarriageReturns", "1\r\r", V{"1", ""}},
        TSplitCase{"NulEndsTheText", std::string("1\r\n2\0" "3\r\n4", 8), V{"1", "2"}},
        TSplitCase{"NulFirst", std::string("\0" "1\r\n", 4), V{}},
        TSplitCase{"BlanksAndTabsKept", " 1 \t\r\n", V{" 1 \t"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(StringList, OpensForReadingDenyingWritersAndReplacesTheOldLines) {
  TTempDir Dir;
  const std::string Name = Dir.File("correct_file.txt");
  WriteWholeFile(Name, "1\r\n2\r\n3\r\n");
  TStringList L;
  L.LoadFromFile(Name);
  // Taken straight after the load, so that the record is of the load's own open.
  const TCreateFileCall Call = LastCreateFileCall();
  EXPECT_EQ(Call.FileName, Name);
  EXPECT_EQ(Call.DesiredAccess, GENERIC_READ);
  EXPECT_EQ(Call.ShareMode, FILE_SHARE_READ);
  EXPECT_EQ(Call.CreationDisposition, OPEN_EXISTING);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Lines(L), (V{"1", "2", "3"}));

  WriteWholeFile(Name, "4");
  L.LoadFromFile(Name);
  EXPECT_EQ(Lines(L), V{"4"});
}

TEST(StringList, LargeFileArrivesWhole) {
  TTempDir Dir;
  const std::string Name = Dir.File("correct_file.txt");
  std::string Text;
  for (int Pass = 0; Pass < 300; ++Pass) {
    // 300 passes of 1000 lines give 300000, so index 299999 is the last line of the last pass,
    // again "1000".
    for (int I = 1; I <= 1000; ++I) Text += std::to_string(I) + "\r\n";
  }
  WriteWholeFile(Name, Text);
  TStringList L;
  L.LoadFromFile(Name);
  ASSERT_EQ(L.Count(), 300000);
  EXPECT_EQ(L.Strings(0), "1");
  EXPECT_EQ(L.Strings(999), "1000");
  EXPECT_EQ(L.Strings(299999), "1000");
}

TEST(StringList, FailuresRaiseAndKeepTheOldLines) {
  TTempDir Dir;
  const std::string Name = Dir.File("correct_file.txt");
  WriteWholeFile(Name, "1\r\n2\r\n");
  TStringList L;
  L.LoadFromFile(Name);

  const std::string Missing = Dir.File("missing.txt");
  try {
    L.LoadFromFile(Missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), "Cannot open file " + Missing);
  }
  {
    // The file itself opens; only its first read fails, hence EReadError and not EFOpenError.
    sys::ScopedFault Broken(kReadFails);
    EXPECT_THROW(L.LoadFromFile(Name), EReadError);
  }
  EXPECT_EQ(Lines(L), (V{"1", "2"}));
  // Two lines make 0 and 1 the valid indexes, so 2 is the first one past the end.
  EXPECT_THROW(L.Strings(2), EStringListError);
  EXPECT_THROW(L.Strings(-1), EStringListError);
}

}  // namespace
