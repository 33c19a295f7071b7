// The line framing of the reading methods against a model, over seeded random
// files: random line lengths and line ends, and file sizes around whole
// numbers of reader blocks, where a line or a run of line ends straddles two
// blocks or a block ends exactly at the end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "apps/gulptimer/LineWalk.h"
#include "apps/gulptimer/ReadMethods.h"
#include <Brimsels/core/PageBlock.h>
#include "support/IoBackendTest.h"
#include "support/Models.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// A file size: a third of the cases are small, the rest lie within a few
// hundred bytes of one to three whole blocks.
int64_t RandomSize(std::mt19937_64& Rng) {
  std::uniform_int_distribution<int> Kind(0, 2);
  if (Kind(Rng) == 0) return std::uniform_int_distribution<int64_t>(0, 3000)(Rng);
  const int64_t Blocks = std::uniform_int_distribution<int64_t>(1, 3)(Rng);
  return Blocks * BlockSize + std::uniform_int_distribution<int64_t>(-300, 300)(Rng);
}

const char* RandomLineEnd(std::mt19937_64& Rng) {
  static const char* const Ends[] = {"\r\n", "\n", "\r"};
  return Ends[std::uniform_int_distribution<int>(0, 2)(Rng)];
}

// Random lines matter only near the start, near each block boundary and near
// the end of the file; elsewhere the content is filler of long "0...07" lines,
// cheap to make and to read by every method.
constexpr int64_t kHotZone = 1200;

bool IsHot(int64_t Pos, int64_t Size) {
  if (Pos < kHotZone || Pos > Size - kHotZone) return true;
  const int64_t FromBoundary = Pos % BlockSize;
  return FromBoundary < kHotZone || FromBoundary > BlockSize - kHotZone;
}

// The next position, from Pos on, that is hot.
int64_t NextHot(int64_t Pos, int64_t Size) {
  const int64_t Boundary = (Pos / BlockSize + 1) * BlockSize - kHotZone;
  return std::min(Boundary, Size - kHotZone);
}

// Appends random lines from LineMaker while the end of S is hot, filler up to
// the next hot position otherwise, until S holds Size bytes.
template <typename TLineMaker>
std::string Generate(int64_t Size, TLineMaker&& LineMaker) {
  std::string S;
  S.reserve(static_cast<size_t>(Size) + 600);
  while (static_cast<int64_t>(S.size()) < Size) {
    const auto Pos = static_cast<int64_t>(S.size());
    const int64_t Cold = NextHot(Pos, Size) - Pos;
    if (!IsHot(Pos, Size) && Cold >= 2) {
      model::AppendFiller(S, Cold);
    } else {
      LineMaker(S);
    }
  }
  S.resize(static_cast<size_t>(Size));
  return S;
}

// A file that every method accepts: decimal numbers with blanks in front, a
// sign or leading zeros now and then, each ended by CR LF, LF or CR (never LF
// CR, which the string list takes as an empty line). A line cut by the size
// keeps at least one digit.
std::string ValidContent(std::mt19937_64& Rng, int64_t Size) {
  std::uniform_int_distribution<int> Pick(0, 19);
  std::uniform_int_distribution<int64_t> Small(1, 1000);
  std::uniform_int_distribution<int64_t> Any(INT32_MIN, INT32_MAX);
  std::string S = Generate(Size, [&](std::string& Out) {
    const int Form = Pick(Rng);
    if (Form == 0) Out += "  ";
    if (Form == 1) Out += "+";
    if (Form == 2) Out += "000";
    Out += std::to_string(Form == 3 ? Any(Rng) : Small(Rng));
    Out += RandomLineEnd(Rng);
  });
  // The cut may leave a last fragment without a digit (blanks, or a sign).
  const size_t LastEnd = S.find_last_of("\r\n");
  const size_t Start = LastEnd == std::string::npos ? 0 : LastEnd + 1;
  if (S.find_first_of("0123456789", Start) == std::string::npos)
    for (size_t I = Start; I < S.size(); ++I) S[I] = '7';
  return S;
}

// Anything the in-place methods may meet: lines of any bytes but line ends,
// runs of mixed line ends, empty lines, now and then a line near or past the
// longest a length byte counts.
std::string AnyContent(std::mt19937_64& Rng, int64_t Size) {
  std::uniform_int_distribution<int> Pick(0, 99);
  std::uniform_int_distribution<int> Byte(0, 255);
  std::uniform_int_distribution<int> EndRun(1, 4);
  static const std::string Digits = "0123456789 -+$xX";
  std::uniform_int_distribution<size_t> Digit(0, Digits.size() - 1);
  return Generate(Size, [&](std::string& Out) {
    const int Form = Pick(Rng);
    const int Len = Form < 4 ? std::uniform_int_distribution<int>(250, 260)(Rng)
                             : std::uniform_int_distribution<int>(0, 12)(Rng);
    for (int I = 0; I < Len; ++I) {
      char C = Form < 10 ? static_cast<char>(Byte(Rng)) : Digits[Digit(Rng)];
      if (C == '\r' || C == '\n') C = '5';
      Out += C;
    }
    for (int I = EndRun(Rng); I > 0; --I) Out += Pick(Rng) < 50 ? '\r' : '\n';
  });
}

class FramingProperty : public TIoBackendTest {
 protected:
  void TearDown() override {
    ChooseLineWalk();
    TIoBackendTest::TearDown();
  }

  // Every line walk this CPU can run: each must frame as the model does.
  static std::vector<TLineWalk> Walks() {
    std::vector<TLineWalk> All;
    for (const TLineWalk W : {TLineWalk::Portable, TLineWalk::Bmi})
      if (LineWalkAvailable(W)) All.push_back(W);
    return All;
  }

  TTempDir Dir;
  std::string Name = Dir.File("data.txt");
};

TEST_P(FramingProperty, EveryMethodSumsValidFilesAsTheModel) {
  std::mt19937_64 Rng(1000 + static_cast<int>(GetParam()));
  for (int Case = 0; Case < 150; ++Case) {
    const int64_t Size = RandomSize(Rng);
    const std::string Content = ValidContent(Rng, Size);
    WriteWholeFile(Name, Content);
    const int64_t Expected = model::FramedSum(Content);
    SCOPED_TRACE("case " + std::to_string(Case) + ", size " + std::to_string(Size));
    ASSERT_EQ(SumByStringList(Name), Expected);
    for (const TLineWalk W : Walks()) {
      SCOPED_TRACE(LineWalkName(W));
      ForceLineWalk(W);
      ASSERT_EQ(SumByFastBuffering(Name), Expected);
      ASSERT_EQ(SumByCachedFileReader(Name), Expected);
    }
  }
}

TEST_P(FramingProperty, InPlaceMethodsFrameAnyBytesAsTheModel) {
  std::mt19937_64 Rng(2000 + static_cast<int>(GetParam()));
  for (int Case = 0; Case < 400; ++Case) {
    const int64_t Size = RandomSize(Rng);
    const std::string Content = AnyContent(Rng, Size);
    WriteWholeFile(Name, Content);
    const int64_t Expected = model::FramedSum(Content);
    SCOPED_TRACE("case " + std::to_string(Case) + ", size " + std::to_string(Size));
    for (const TLineWalk W : Walks()) {
      SCOPED_TRACE(LineWalkName(W));
      ForceLineWalk(W);
      ASSERT_EQ(SumByFastBuffering(Name), Expected);
      ASSERT_EQ(SumByCachedFileReader(Name), Expected);
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(FramingProperty);

}  // namespace
