#include <cstdint>

#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

[[noreturn]] void RaiseNotAnInteger(const std::string& S) {
  throw EConvertError(Format("'%s' is not a valid integer value", {S}));
}

// The value of one hexadecimal digit, or -1 for any other character.
int32_t HexDigit(unsigned char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

// The string is taken whole: leading blanks, then either an optional sign and
// decimal digits, or a hexadecimal prefix and hexadecimal digits; nothing may
// follow the digits. The accumulator is 64-bit and every step checks the
// bound, so no intermediate value can wrap.
int32_t StrToInt(const std::string& S) {
  const unsigned char* P = reinterpret_cast<const unsigned char*>(S.data());
  const unsigned char* const End = P + S.size();
  while (P < End && *P == ' ') ++P;
  if (P == End) RaiseNotAnInteger(S);

  bool Hex = false;
  bool Negative = false;
  if (*P == '$' || *P == 'x' || *P == 'X') {
    Hex = true;
    ++P;
  } else if (*P == '0' && End - P >= 2 && (P[1] == 'x' || P[1] == 'X')) {
    Hex = true;
    P += 2;
  } else if (*P == '-' || *P == '+') {
    Negative = *P == '-';
    ++P;
  }
  if (P == End) RaiseNotAnInteger(S);  // a prefix or sign without digits

  uint64_t Value = 0;
  if (Hex) {
    for (; P < End; ++P) {
      const int32_t D = HexDigit(*P);
      if (D < 0) RaiseNotAnInteger(S);
      Value = Value * 16 + static_cast<uint64_t>(D);
      if (Value > UINT32_MAX) RaiseNotAnInteger(S);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(Value));  // two's complement
  }
  const uint64_t Limit = Negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  for (; P < End; ++P) {
    if (*P < '0' || *P > '9') RaiseNotAnInteger(S);
    Value = Value * 10 + (*P - '0');
    if (Value > Limit) RaiseNotAnInteger(S);
  }
  return Negative ? static_cast<int32_t>(0 - static_cast<uint32_t>(Value))
                  : static_cast<int32_t>(Value);
}

std::string IntToStr(int64_t Value) {
  char Buf[24];
  char* P = Buf + sizeof Buf;
  uint64_t U = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  do {
    *--P = static_cast<char>('0' + U % 10);
    U /= 10;
  } while (U != 0);
  if (Value < 0) *--P = '-';
  return std::string(P, Buf + sizeof Buf);
}

std::string IntToHex(int64_t Value, int32_t Digits) {
  static const char Hex[] = "0123456789ABCDEF";
  char Buf[16];
  char* P = Buf + sizeof Buf;
  uint64_t U = static_cast<uint64_t>(Value);
  do {
    *--P = Hex[U & 15];
    U >>= 4;
  } while (U != 0);
  std::string S(P, Buf + sizeof Buf);
  if (Digits > static_cast<int32_t>(S.size())) S.insert(0, Digits - S.size(), '0');
  return S;
}

}  // namespace Brimsels
