/*
 * Expands a format string against an argument list and turns 64-bit integers into text. Format
 * copies literal runs, takes one argument in order for each %s or %d, and gets its decimal digits
 * from IntToStr; a directive without a matching argument throws EConvertError.
 */
#include <cstring>

#include "platform/SysUtils.h"

namespace {

[[noreturn]] void RaiseFormatError(const std::string& Fmt) {
  throw EConvertError("Format '" + Fmt + "' invalid or incompatible with argument");
}

}  // namespace

std::string Format(const std::string& Fmt, TVarRecs Args) {
  std::string Out;
  Out.reserve(Fmt.size() + 32);
  const TVarRec* Arg = Args.begin();
  const char* P = Fmt.data();
  const char* End = P + Fmt.size();
  while (P < End) {
    const char* Pct = static_cast<const char*>(std::memchr(P, '%', End - P));
    if (Pct == nullptr) {
      Out.append(P, End);
      break;
    }
    Out.append(P, Pct);
    if (Pct + 1 >= End) RaiseFormatError(Fmt);
    const char Directive = Pct[1];
    P = Pct + 2;
    // Handled before the argument check, so "%%" uses up no argument.
    if (Directive == '%') {
      Out.push_back('%');
      continue;
    }
    if (Arg == Args.end()) RaiseFormatError(Fmt);
    if (Directive == 's' && Arg->Kind == TVarRec::vtString) {
      Out.append(Arg->Str, Arg->StrLen);
    } else if (Directive == 'd' && Arg->Kind != TVarRec::vtString) {
      Out += IntToStr(Arg->Int);
    } else {
      RaiseFormatError(Fmt);
    }
    ++Arg;
  }
  return Out;
}

std::string IntToStr(int64_t Value) {
  char Buf[24];
  char* P = Buf + sizeof Buf;
  // Negated as unsigned, because the magnitude of the lowest int64_t, 9223372036854775808, does
  // not fit the signed type.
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
  // A negative value prints as two's complement: -1 gives sixteen F digits, exactly filling Buf.
  uint64_t U = static_cast<uint64_t>(Value);
  do {
    *--P = Hex[U & 15];
    U >>= 4;
  } while (U != 0);
  std::string S(P, Buf + sizeof Buf);
  // Digits is a minimum width: 255 with 4 gives "00FF", with 1 still "FF".
  if (Digits > static_cast<int32_t>(S.size())) S.insert(0, Digits - S.size(), '0');
  return S;
}
