// Built without exceptions (-fno-exceptions): the face's headers must compile
// so, and the std::error_code forms must do their work without a raise.
#include "lib/stream/NoExceptions.h"

#include <Brimsels/stream/Stream.h>

using namespace Brimsels;

std::error_code NoExceptionsOpenMissing(const std::string& Name) {
  std::error_code Ec;
  const Brimsels::line_range Range = Brimsels::lines(Name, Brimsels::line_end::lf, Ec);
  return Ec;
}

std::error_code NoExceptionsRoundTrip(const std::string& Name, int32_t Rows, int64_t& Sum) {
  std::error_code Ec;
  {
    Brimsels::writer W = Brimsels::writer(Name, Ec);
    if (Ec) return Ec;
    Brimsels::write_cursor C = W.cursor();
    for (int32_t N = 1; N <= Rows; ++N) {
      C.write_int(N);
      C.write(std::string_view("\r\n"));
    }
  }
  if (const std::error_code Unclosed = Brimsels::take_unclosed_error()) return Unclosed;
  Sum = 0;
  Brimsels::line_range Range = Brimsels::lines(Name, Brimsels::line_end::crlf, Ec);
  for (std::string_view Line : Range) {
    int64_t V = 0;
    for (const char Digit : Line) V = V * 10 + (Digit - '0');
    Sum += V;
  }
  return Ec ? Ec : Range.error();
}
