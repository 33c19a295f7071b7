// The three reading methods on small files: the in-place methods frame lines
// alike, and all three agree wherever the string list accepts the file.
#include "apps/gulptimer/ReadMethods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

struct TFramingCase {
  std::string Name;
  std::string Content;
  int64_t InPlaceSum;              // SumByFastBuffering and SumByCachedFileReader
  std::optional<int64_t> ListSum;  // SumByStringList; none: it raises EConvertError
};

std::string Repeat(const std::string& S, int32_t Times) {
  std::string R;
  R.reserve(S.size() * static_cast<size_t>(Times));
  for (int32_t I = 0; I < Times; ++I) R += S;
  return R;
}

// Passes of the numbers 1 to 1000, each followed by CR LF, as in the data file.
std::string Passes(int32_t Count) {
  std::string One;
  for (int32_t I = 1; I <= 1000; ++I) One += std::to_string(I) + "\r\n";
  return Repeat(One, Count);
}

// Lines "1000\r\n" (6 bytes each) up to Size bytes, the last line cut to fit
// (Size % 6 bytes of "1234"), so no line end falls at the end of the file.
std::string CutAt(int32_t Size) {
  const int32_t Lines = Size / 6;
  return Repeat("1000\r\n", Lines) + std::string("1234").substr(0, static_cast<size_t>(Size % 6));
}

std::vector<TFramingCase> FramingCases() {
  const std::string Zeros255 = std::string(254, '0') + "7";
  const std::string Zeros256 = std::string(255, '0') + "7";
  const std::string LongerThanBlock = std::string(BlockSize + 100000, '0') + "9";
  const std::string After = Passes(3);  // more than fits a length byte, read ahead
  return {
      {"Empty", "", 0, 0},
      {"CrLf", "1\r\n2\r\n3\r\n", 6, 6},
      {"LfOnly", "10\n20\n30\n", 60, 60},
      {"CrOnly", "10\r20\r30\r", 60, 60},
      {"NoFinalLineEnd", "5\r\n7", 12, 12},
      {"Negative", "-5\r\n-7\r\n", -12, -12},
      // The string list sees an empty line; the in-place methods skip it.
      {"EmptyLine", "1\r\n\r\n2\r\n", 3, std::nullopt},
      {"LfCrRun", "1\n\r2\r\n", 3, std::nullopt},
      {"LeadingLineEnds", "\r\n\n4\r\n", 4, std::nullopt},
      // NUL ends the string list's text; in place it is a digit worth -48:
      // "12", NUL, "34" gives ((1 * 10 + 2) * 10 - 48) * 10 + 3) * 10 + 4.
      {"NulByte", std::string("12\0" "34\r\n5\r\n", 10), 7234 + 5, 12},
      {"Line255", "1\r\n" + Zeros255 + "\r\n3\r\n", 11, 11},
      {"Line255Last", "1\r\n" + Zeros255, 8, 8},
      {"Line256", "1\r\n" + Zeros256 + "\r\n3\r\n" + After, 1, 11 + 3 * 500500},
      {"Line256First", Zeros256 + "\r\n" + After, 0, 7 + 3 * 500500},
      {"Line256Last", "1\r\n" + Zeros256, 1, 8},
      {"LongerThanBlock", "5\r\n" + LongerThanBlock + "\r\n6\r\n", 5, 20},
      {"ManyBlocks", Passes(120), 120 * 500500, 120 * 500500},
      {"OneBlockCutLine", CutAt(BlockSize), 43690 * 1000 + 1234, 43690 * 1000 + 1234},
      {"TwoBlocksCutLine", CutAt(2 * BlockSize), 87381 * 1000 + 12, 87381 * 1000 + 12},
      {"LineEndAtBlockEdge", Repeat("1000\r\n", 43690) + "12\r\n", 43690 * 1000 + 12,
       43690 * 1000 + 12},
      {"LineEndSplitAtBlockEdge", Repeat("1000\r\n", 43690) + "123\r\n4\r\n",
       43690 * 1000 + 127, 43690 * 1000 + 127},
  };
}

class FramingTable : public ::testing::TestWithParam<TFramingCase> {
 protected:
  void SetUp() override { WriteWholeFile(FileName(), GetParam().Content); }
  std::string FileName() const { return Dir.File("numbers.txt"); }

  TTempDir Dir;
};

TEST_P(FramingTable, FastBufferingFramesLinesInPlace) {
  EXPECT_EQ(SumByFastBuffering(FileName()), GetParam().InPlaceSum);
}

TEST_P(FramingTable, CachedFileReaderFramesLinesInPlace) {
  EXPECT_EQ(SumByCachedFileReader(FileName()), GetParam().InPlaceSum);
}

TEST_P(FramingTable, StringListSumsEveryLineOrRejectsAnEmptyOne) {
  if (GetParam().ListSum) {
    EXPECT_EQ(SumByStringList(FileName()), *GetParam().ListSum);
  } else {
    EXPECT_THROW(SumByStringList(FileName()), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FramingTable, ::testing::ValuesIn(FramingCases()),
                         [](const auto& Info) { return Info.param.Name; });

// The layout checks of the block-edge cases: if these fail, the cases above
// no longer test what their names say.
TEST(FramingCaseLayout, SizesSitOnBlockEdges) {
  EXPECT_EQ(CutAt(BlockSize).size(), size_t(BlockSize));
  EXPECT_EQ(CutAt(2 * BlockSize).size(), size_t(2 * BlockSize));
  EXPECT_EQ(CutAt(2 * BlockSize).substr(2 * BlockSize - 4), "\r\n12");
  EXPECT_EQ((Repeat("1000\r\n", 43690) + "12\r\n").size(), size_t(BlockSize));
  EXPECT_EQ((Repeat("1000\r\n", 43690) + "123\r").size(), size_t(BlockSize));
}

TEST(ReadMethodErrors, MissingFileRaisesEachMethodsOpenError) {
  TTempDir Dir;
  const std::string Name = Dir.File("missing.txt");
  try {
    SumByStringList(Name);
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), "Cannot open file " + Name);
  }
  try {
    SumByFastBuffering(Name);
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), "Cannot open file " + Name);
  }
  try {
    SumByCachedFileReader(Name);
    ADD_FAILURE() << "no exception";
  } catch (const EBrimsel& E) {
    EXPECT_EQ(E.Message(), "Cannot read file:\r" + Name);
  }
}

TEST(ReadMethodErrors, StringListNamesTheRejectedLine) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("bad.txt"), "1\r\n12 \r\n");
  try {
    SumByStringList(Dir.File("bad.txt"));
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'12 ' is not a valid integer value");
  }
}

}  // namespace
