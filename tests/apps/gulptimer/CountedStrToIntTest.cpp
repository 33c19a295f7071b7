#include "apps/gulptimer/CountedStrToInt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TCase {
  std::string Text;
  int32_t Expected;
};

void PrintTo(const TCase& C, std::ostream* Os) { *Os << '"' << C.Text << '"'; }

// Frames Text as a counted string in a block of exactly L + 1 bytes, so that
// AddressSanitizer catches a read past the last character.
int32_t Parse(const std::string& Text) {
  auto Block = std::make_unique<uint8_t[]>(Text.size() + 1);
  Block[0] = static_cast<uint8_t>(Text.size());
  std::memcpy(Block.get() + 1, Text.data(), Text.size());
  return CountedStrToInt(Block.get());
}

class CountedStrToIntTable : public ::testing::TestWithParam<TCase> {};

TEST_P(CountedStrToIntTable, GivesTheValueOfTheRules) {
  EXPECT_EQ(Parse(GetParam().Text), GetParam().Expected) << "\"" << GetParam().Text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedStrToIntTable,
    ::testing::Values(
        // empty, blanks only, a prefix or a sign without digits
        TCase{"", 0}, TCase{"   ", 0}, TCase{"-", 0}, TCase{"+", 0}, TCase{"$", 0},
        TCase{"0x", 0}, TCase{"0X", 0},
        // decimal
        TCase{"0", 0}, TCase{"00", 0}, TCase{"007", 7}, TCase{" 42", 42}, TCase{"+42", 42},
        TCase{"  -42", -42}, TCase{"1000", 1000},
        // every byte is a digit worth its code minus 48
        TCase{"42 ", 404}, TCase{"12a", 169}, TCase{"-$10", 1190},
        // the decimal guard and the wrap of the last step
        TCase{"2147483647", 2147483647}, TCase{"2147483648", INT32_MIN},
        TCase{"2147483650", 0}, TCase{"4294967295", 0}, TCase{"21474836470", 0},
        TCase{"-2147483648", INT32_MIN}, TCase{"2147483649", -2147483647},
        // hexadecimal
        TCase{"$1F", 31}, TCase{"0x1f", 31}, TCase{"X1f", 31}, TCase{"x7FFFFFFF", 2147483647},
        TCase{"$10", 16}, TCase{"$0", 0}, TCase{"0x00000001", 1}, TCase{" $aBcD", 0xABCD},
        // the hexadecimal guard: a result never becomes negative
        TCase{"$80000000", 0}, TCase{"$FFFFFFFF", 0},
        // an invalid hexadecimal digit, a sign after the prefix included
        TCase{"$G", 0}, TCase{"$1G", 0}, TCase{"$-1", 0}, TCase{"$1 ", 0},
        // a "0" not followed by x is the first decimal digit
        TCase{"0$", -12}, TCase{"09", 9}));

TEST(CountedStrToInt, ReadsOnlyTheCountedCharacters) {
  // The bytes after the counted ones would change every result if read.
  const uint8_t Cases[][6] = {
      {2, '4', '2', '9', '9', '9'},    // 42, not 42999
      {1, '0', 'x', '1', '1', '1'},    // a last "0" does not look at the "x" after it
      {2, '$', 'F', 'F', 'F', 'F'},    // 15
      {0, '7', '7', '7', '7', '7'},    // nothing
  };
  const int32_t Expected[] = {42, 0, 15, 0};
  for (size_t I = 0; I < std::size(Cases); ++I) {
    EXPECT_EQ(CountedStrToInt(Cases[I]), Expected[I]) << "case " << I;
  }
}

TEST(CountedStrToInt, TakesTheWholeLengthRangeAsUnsigned) {
  // 255 characters: blanks up to the last one, which is the digit.
  std::string Text(254, ' ');
  Text += '9';
  EXPECT_EQ(Parse(Text), 9);
  // 200 zeros and then 1: the guard never trips on leading zeros.
  EXPECT_EQ(Parse(std::string(200, '0') + "1"), 1);
}

TEST(CountedStrToInt, WritesNothingAndGivesTheSameValueAgain) {
  uint8_t S[] = {4, '-', '1', '2', '3'};
  const std::vector<uint8_t> Before(std::begin(S), std::end(S));
  EXPECT_EQ(CountedStrToInt(S), -123);
  EXPECT_EQ(CountedStrToInt(S), -123);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(S), std::end(S)), Before);
}

}  // namespace
