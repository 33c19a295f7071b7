/*
 * Builds the whole text in one buffer, converts it there and flushes before returning, so an open
 * line shows while slow work follows.
 */
#include "apps/common/Print.h"

#include <algorithm>
#include <cstdio>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Console.h>

using namespace Brimsels;

void Print(const std::string& Fmt, TVarRecs Args, int32_t LineEnds) {
  std::string S = Format(Fmt, Args);
  // Source and destination may be the same buffer here, since the conversion replaces byte for
  // byte.
  CharToOemBuffA(S.data(), S.data(), static_cast<DWORD>(S.size()));
  // Only the formatted text: the line ends written below are not touched.
  std::replace(S.begin(), S.end(), '\r', '\n');
  std::FILE* const Out = ConsoleOut();
  std::fwrite(S.data(), 1, S.size(), Out);
  if (LineEnds <= 0) {
    std::fflush(Out);
    return;
  }
  for (int32_t I = 0; I < LineEnds; ++I) {
    std::fputs(sLineBreak, Out);
    std::fflush(Out);
  }
}
