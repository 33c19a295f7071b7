#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

namespace {

struct TGood {
  std::string Text;
  int32_t Expected;
};

void PrintTo(const TGood& C, std::ostream* Os) { *Os << '"' << C.Text << '"'; }

class StrToIntAccepts : public ::testing::TestWithParam<TGood> {};

TEST_P(StrToIntAccepts, TheIntegerTheTextSpells) {
  EXPECT_EQ(StrToInt(GetParam().Text), GetParam().Expected) << "'" << GetParam().Text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntAccepts,
    ::testing::Values(
        TGood{"0", 0}, TGood{"1000", 1000}, TGood{"007", 7}, TGood{"  42", 42},
        TGood{"+42", 42}, TGood{"-42", -42}, TGood{"-0", 0},
        TGood{"2147483647", INT32_MAX}, TGood{"-2147483648", INT32_MIN},
        TGood{"00000000002147483647", INT32_MAX},
        // every hexadecimal prefix; all 32 bits, read as two's complement
        TGood{"$1F", 31}, TGood{"x1f", 31}, TGood{"X1F", 31}, TGood{"0x1f", 31},
        TGood{"0XaBc", 0xABC}, TGood{" $10", 16}, TGood{"$7FFFFFFF", INT32_MAX},
        TGood{"$80000000", INT32_MIN}, TGood{"$FFFFFFFF", -1}, TGood{"$000000000001", 1}));

class StrToIntRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntRejects, WithConvertErrorNamingTheText) {
  const std::string& Text = GetParam();
  try {
    StrToInt(Text);
    ADD_FAILURE() << "'" << Text << "' was accepted";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'" + Text + "' is not a valid integer value");
    EXPECT_STREQ(E.ClassName(), "EConvertError");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntRejects,
    ::testing::Values(
        // empty, blanks, a trailing blank, other white space
        "", "   ", "42 ", "\t42", "4 2", "42\r",
        // a sign or prefix without digits, two signs, a sign before a prefix
        "-", "+", "$", "x", "0x", "--1", "+-1", "-$10", "-0x10", "$-1", "0x+1",
        // out of range
        "2147483648", "-2147483649", "99999999999999999999", "$100000000", "0x1FFFFFFFF",
        // characters that are no digits
        "12a", "1.0", "$G", "0b1", std::string("4\0" "2", 3)));

}  // namespace
