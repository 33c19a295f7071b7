// The in-place number parser against an independent model, over seeded random
// strings and strings built around every guard and prefix.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apps/gulptimer/CountedStrToInt.h"
#include "support/Models.h"

namespace {

// The counted string in a block of exactly L + 1 bytes, so that
// AddressSanitizer catches a read past the last character.
int32_t Parse(const std::string& Text) {
  auto Block = std::make_unique<uint8_t[]>(Text.size() + 1);
  Block[0] = static_cast<uint8_t>(Text.size());
  std::memcpy(Block.get() + 1, Text.data(), Text.size());
  return CountedStrToInt(Block.get());
}

std::string Shown(const std::string& S) {
  std::string Out;
  for (const char C : S) {
    const auto U = static_cast<unsigned char>(C);
    if (U >= 32 && U < 127) {
      Out += C;
    } else {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", U);
      Out += Hex;
    }
  }
  return '"' + Out + '"';
}

// The model itself is held to the rules' own worked examples first, so that a
// wrong model cannot make the comparisons below pass.
TEST(CountedStrToIntModel, AgreesWithTheWorkedExamples) {
  const std::vector<std::pair<std::string, int32_t>> Cases = {
      {"", 0},           {"   ", 0},         {"-", 0},           {"$", 0},
      {"0x", 0},         {"007", 7},         {"  -42", -42},     {"42 ", 404},
      {"12a", 169},      {"-$10", 1190},     {"2147483648", INT32_MIN},
      {"2147483650", 0}, {"21474836470", 0}, {"-2147483648", INT32_MIN},
      {"x7FFFFFFF", INT32_MAX},              {"$80000000", 0},   {"$1G", 0},
      {"$-1", 0},        {"0x00000001", 1},  {"0", 0}};
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(model::CountedStrToInt(Text), Expected) << Shown(Text);
}

// Characters drawn mostly from those that steer the parser, with any byte now
// and then.
std::string RandomText(std::mt19937_64& Rng) {
  static const std::string Steering = "0123456789 +-$xX0aAfFgG";
  std::uniform_int_distribution<int> Kind(0, 9);
  std::uniform_int_distribution<int> Byte(0, 255);
  std::uniform_int_distribution<size_t> Pick(0, Steering.size() - 1);
  // Mostly short strings, where the prefixes and guards are; now and then up
  // to the longest a length byte can count.
  const int Len = Kind(Rng) < 8 ? std::uniform_int_distribution<int>(0, 14)(Rng)
                                : std::uniform_int_distribution<int>(0, 255)(Rng);
  std::string S;
  for (int I = 0; I < Len; ++I) S += Kind(Rng) == 0 ? static_cast<char>(Byte(Rng)) : Steering[Pick(Rng)];
  return S;
}

TEST(CountedStrToIntProperty, RandomStringsAgreeWithTheModel) {
  std::mt19937_64 Rng(20261222);
  for (int Case = 0; Case < 20000; ++Case) {
    const std::string S = RandomText(Rng);
    ASSERT_EQ(Parse(S), model::CountedStrToInt(S)) << "case " << Case << ": " << Shown(S);
  }
}

// Every value near a guard or a wrap, in every spelling the parser knows:
// blanks in front, a sign, leading zeros, each hexadecimal prefix, both cases
// of the digits.
TEST(CountedStrToIntProperty, StringsAroundEveryGuardAgreeWithTheModel) {
  const int64_t DecimalEdges[] = {0, 9, 10, 214748364, 2147483640, 2147483647, 2147483648LL,
                                  2147483649LL, 2147483650LL, 2147483659LL, 4294967295LL,
                                  4294967296LL, 21474836470LL, 21474836479LL};
  const int64_t HexEdges[] = {0, 15, 16, 0x7FFFFFF, 0x8000000, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL,
                              0x100000000LL, 0x7FFFFFF0LL};
  const char* const Signs[] = {"", "+", "-"};
  const char* const HexPrefixes[] = {"$", "x", "X", "0x", "0X"};
  const char* const Fronts[] = {"", " ", "   "};
  auto Check = [](const std::string& S) {
    EXPECT_EQ(Parse(S), model::CountedStrToInt(S)) << Shown(S);
  };
  for (const int64_t Edge : DecimalEdges) {
    for (int64_t D = -3; D <= 3; ++D) {
      const int64_t V = Edge + D;
      if (V < 0) continue;
      for (const char* Front : Fronts)
        for (const char* Sign : Signs)
          for (const char* Zeros : {"", "0", "000"}) Check(std::string(Front) + Sign + Zeros + std::to_string(V));
    }
  }
  for (const int64_t Edge : HexEdges) {
    for (int64_t D = -2; D <= 2; ++D) {
      const int64_t V = Edge + D;
      if (V < 0) continue;
      char Upper[24];
      char Lower[24];
      std::snprintf(Upper, sizeof Upper, "%llX", static_cast<unsigned long long>(V));
      std::snprintf(Lower, sizeof Lower, "%08llx", static_cast<unsigned long long>(V));
      for (const char* Front : Fronts)
        for (const char* Prefix : HexPrefixes)
          for (const char* Digits : {Upper, Lower}) {
            Check(std::string(Front) + Prefix + Digits);
            Check(std::string(Front) + Prefix + Digits + "g");  // an invalid digit at the end
            Check(std::string(Front) + "-" + Prefix + Digits);  // decimal after the sign
          }
    }
  }
}

// Plain decimal numbers in range are their value, as any conversion gives.
TEST(CountedStrToIntProperty, NumbersInRangeAreTheirValue) {
  std::mt19937_64 Rng(7);
  std::uniform_int_distribution<int64_t> Value(INT32_MIN, INT32_MAX);
  for (int Case = 0; Case < 5000; ++Case) {
    const int64_t V = Case < 1000 ? (Case % 1000) + 1 : Value(Rng);
    ASSERT_EQ(Parse(std::to_string(V)), V);
  }
}

}  // namespace
