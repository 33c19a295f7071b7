// Reference models that the property tests and the fuzz targets hold the
// product against. They are written for clarity, not speed, and share no code
// with what they check: the number parser is modelled with 64-bit values
// reduced by hand, the line framing with a plain split of the whole content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace model {

// The 32-bit value of V modulo 2^32, taken as signed.
inline int32_t Wrap32(int64_t V) {
  int64_t M = V % 4294967296LL;
  if (M < 0) M += 4294967296LL;
  return M >= 2147483648LL ? static_cast<int32_t>(M - 4294967296LL) : static_cast<int32_t>(M);
}

// The counted-string parser, applied to the characters of one line (without
// the length byte).
inline int32_t CountedStrToInt(std::string_view Line) {
  size_t I = Line.find_first_not_of(' ');
  if (I == std::string_view::npos) return 0;
  const std::string_view Rest = Line.substr(I);

  enum { Dec, Neg, Hex } Mode = Dec;
  std::string_view Digits = Rest;
  const char First = Rest[0];
  if (First == '$' || First == 'x' || First == 'X') {
    Mode = Hex;
    Digits = Rest.substr(1);
  } else if (First == '+') {
    Digits = Rest.substr(1);
  } else if (First == '-') {
    Mode = Neg;
    Digits = Rest.substr(1);
  } else if (Rest.size() >= 2 && First == '0' && (Rest[1] == 'x' || Rest[1] == 'X')) {
    Mode = Hex;
    Digits = Rest.substr(2);
  }

  int64_t Value = 0;  // always the 32-bit value as signed, between steps
  for (const char Ch : Digits) {
    const int64_t C = static_cast<unsigned char>(Ch);
    if (Mode == Hex) {
      if (Value > 0x7FFFFFF) return 0;
      int64_t D;
      if (C >= '0' && C <= '9') D = C - '0';
      else if (C >= 'A' && C <= 'F') D = C - 'A' + 10;
      else if (C >= 'a' && C <= 'f') D = C - 'a' + 10;
      else return 0;
      Value = Value * 16 + D;  // at most 0x7FFFFFFF: never wraps
    } else {
      if (Value > 214748364) return 0;
      Value = Wrap32(Value * 10 + (C - 48));
    }
  }
  return Mode == Neg ? Wrap32(-Value) : static_cast<int32_t>(Value);
}

// The sum of the in-place reading methods: lines are the runs between runs of
// CR and LF bytes; a line longer than 255 characters ends the walk.
inline int64_t FramedSum(std::string_view Content) {
  int64_t Sum = 0;
  size_t I = 0;
  for (;;) {
    I = Content.find_first_not_of("\r\n", I);
    if (I == std::string_view::npos) return Sum;
    size_t E = Content.find_first_of("\r\n", I);
    if (E == std::string_view::npos) E = Content.size();
    if (E - I > 255) return Sum;
    Sum += CountedStrToInt(Content.substr(I, E - I));
    I = E;
  }
}

// Exactly N bytes (N >= 2) of filler lines "0...07" ended by LF, at most 201
// bytes each: valid for every reading method, each line worth 7.
inline void AppendFiller(std::string& S, int64_t N) {
  auto Line = [&S](int64_t Len) {
    S.append(static_cast<size_t>(Len - 2), '0');
    S += "7\n";
  };
  int64_t Lines = N / 200;
  const int64_t Rest = N % 200;
  if (Rest == 1) {
    Line(201);
    --Lines;
  } else if (Rest != 0) {
    Line(Rest);
  }
  for (; Lines > 0; --Lines) Line(200);
}

}  // namespace model
