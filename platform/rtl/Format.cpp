/*
 * Expands a format string in one left-to-right scan, pairing each directive with the next
 * argument; a mismatch throws and discards the partial result.
 */
#include <cstring>

#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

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
    // A percent sign that ends the text has no directive after it.
    if (Pct + 1 >= End) RaiseFormatError(Fmt);
    const char Directive = Pct[1];
    P = Pct + 2;
    if (Directive == '%') {
      // Uses up no argument, so "%%%d" with 5 gives "%5".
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
  // Arguments left over are ignored: "%d" with 1 and 2 gives "1".
  return Out;
}

}  // namespace Brimsels
