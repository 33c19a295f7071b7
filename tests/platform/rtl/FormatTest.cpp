#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

namespace {

TEST(Format, FillsEachDirectiveWithItsArgumentInOrder) {
  EXPECT_EQ(Format("%d) \"%s\"... ", {3, "Fast buffering reader"}), "3) \"Fast buffering reader\"... ");
  EXPECT_EQ(Format("%s%s|%d%d", {"", std::string("ab"), -7, int32_t{0}}), "ab|-70");
  // Every integer type a caller passes, at its extremes; 64-bit values in full.
  EXPECT_EQ(Format("%d %d %d", {INT32_MIN, uint32_t{4294967295u}, int64_t{-11} * 1000000000000}),
            "-2147483648 4294967295 -11000000000000");
  EXPECT_EQ(Format("100%% of %d%%", {5}), "100% of 5%");
  EXPECT_EQ(Format("no directive \r\n at all", {}), "no directive \r\n at all");
  EXPECT_EQ(Format("", {}), "");
  // A string argument is taken by its length, so it may hold zero bytes.
  EXPECT_EQ(Format("[%s]", {std::string("a\0b", 3)}), std::string("[a\0b]", 5));
}

// The integer texts: decimal of every 64-bit value, and hexadecimal in
// upper case with at least Digits digits, never cut to them, all 64 bits of
// a negative value included (the read benchmark prints a negative sum so).
TEST(IntToText, DecimalAndHexadecimalOfThe64BitRange) {
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  const struct {
    int64_t Value;
    int32_t Digits;
    const char* Text;
  } Cases[] = {
      {0, 1, "0"},           {0x1F, 4, "001F"},          {0xABCDEF, 2, "ABCDEF"},
      {0x123456789AB, 4, "123456789AB"},                 {-1, 16, "FFFFFFFFFFFFFFFF"},
      {-2, 1, "FFFFFFFFFFFFFFFE"},                       {INT64_MIN, 16, "8000000000000000"},
      {0x100000000, 8, "100000000"},
  };
  for (const auto& C : Cases) EXPECT_EQ(IntToHex(C.Value, C.Digits), C.Text) << C.Value;
}

// Each case formats in a function of its own: an argument list lives only as
// long as the call it is written in.
struct TBad {
  const char* Name;
  const char* Fmt;
  std::string (*Call)(const char* Fmt);
};

void PrintTo(const TBad& C, std::ostream* Os) { *Os << C.Name; }

class FormatRejects : public ::testing::TestWithParam<TBad> {};

// As the platform's formatter does, a directive whose argument is missing or
// of another type raises, and so does a directive it does not know: nothing
// is printed in place of a value that was never given.
TEST_P(FormatRejects, WithConvertErrorNamingTheFormat) {
  const TBad& C = GetParam();
  try {
    const std::string Out = C.Call(C.Fmt);
    ADD_FAILURE() << "formatted as '" << Out << "'";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.ClassName(), "EConvertError");
    EXPECT_EQ(E.Message(), std::string("Format '") + C.Fmt + "' invalid or incompatible with argument");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRejects,
    ::testing::Values(
        TBad{"NoArgument", "%d", [](const char* F) { return Format(F, {}); }},
        TBad{"TooFewArguments", "%s and %s", [](const char* F) { return Format(F, {"one"}); }},
        TBad{"StringForD", "%d", [](const char* F) { return Format(F, {"12"}); }},
        TBad{"IntegerForS", "%s", [](const char* F) { return Format(F, {12}); }},
        TBad{"Int64ForS", "%s", [](const char* F) { return Format(F, {int64_t{12}}); }},
        TBad{"SecondOfTheWrongType", "%d %d", [](const char* F) { return Format(F, {1, std::string("2")}); }},
        TBad{"UnknownDirective", "%x", [](const char* F) { return Format(F, {12}); }},
        TBad{"PercentAtTheEnd", "50%", [](const char* F) { return Format(F, {}); }}),
    [](const ::testing::TestParamInfo<TBad>& Info) { return std::string(Info.param.Name); });

}  // namespace
