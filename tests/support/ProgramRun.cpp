#include "support/ProgramRun.h"

#include <cstring>
#include <fstream>

// Every "... <digits>ms" at a line end (the digits maybe signed) as "... #ms".
// Written out by hand: std::regex draws a false -Wmaybe-uninitialized from
// g++ 12 under the sanitizers.
std::string MaskTimes(const std::string& S) {
  std::string Out;
  size_t I = 0;
  for (;;) {
    const size_t Dots = S.find("... ", I);
    if (Dots == std::string::npos) break;
    size_t J = Dots + 4;
    if (J < S.size() && S[J] == '-') ++J;
    const size_t Digits = J;
    while (J < S.size() && S[J] >= '0' && S[J] <= '9') ++J;
    const size_t End = J + 2;  // past "ms"
    const bool AtLineEnd = S.compare(End, 1, "\n") == 0 || S.compare(End, 2, "\r\n") == 0;
    const bool Time = J > Digits && S.compare(J, 2, "ms") == 0 && AtLineEnd;
    Out.append(S, I, Dots + 4 - I);
    if (Time) {
      Out += "#ms";
      I = End;
    } else {
      I = Dots + 4;
    }
  }
  Out.append(S, I, std::string::npos);
  return Out;
}

bool MakeReferenceFile(const std::string& FileName) {
  // Written here byte by byte, without the library: the reference must not
  // share a fault with what it checks.
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  std::string Pass;
  for (int I = 1; I <= 1000; ++I) Pass += std::to_string(I) + "\r\n";
  for (int P = 0; P < 22000 && Out; ++P) Out.write(Pass.data(), static_cast<std::streamsize>(Pass.size()));
  Out.close();
  return static_cast<bool>(Out);
}

bool IsPrefixOf(const std::string& First, const std::string& Whole) {
  std::ifstream A(First, std::ios::binary);
  std::ifstream B(Whole, std::ios::binary);
  if (!A || !B) return false;
  char BufA[65536];
  char BufB[65536];
  for (;;) {
    A.read(BufA, sizeof BufA);
    const std::streamsize Got = A.gcount();
    if (Got == 0) return true;
    B.read(BufB, Got);
    if (B.gcount() != Got || std::memcmp(BufA, BufB, static_cast<size_t>(Got)) != 0) return false;
  }
}
