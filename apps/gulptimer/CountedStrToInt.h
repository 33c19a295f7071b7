// The in-place number parser of the read benchmark: one line, framed as a
// counted string by a length byte written in front of it, to a 32-bit integer.
#pragma once

#include <cstdint>

// S points to a length byte L followed by L characters; exactly those L + 1
// bytes are read. Blanks in front are skipped, then the mode is chosen: "$",
// "x" or "X" (or "0x", "0X") start a hexadecimal number, "+" or "-" a signed
// decimal one, anything else an unsigned decimal one. The decimal loop takes
// every byte as a digit worth its code minus 48, without a validity test; the
// hexadecimal loop gives 0 for a character that is no hexadecimal digit. Each
// loop gives 0 when its guard trips before a step (decimal: value above
// 214748364 taken as signed; hexadecimal: above 0x7FFFFFF). All arithmetic is
// modulo 2^32, so the last decimal step may wrap into the negative range. Never
// allocates, never raises: every failure is 0.
inline int32_t CountedStrToInt(const uint8_t* S) {
  const uint32_t L = S[0];
  // The common line: 1 to 7 characters, the first a digit from 1 to 9, so the
  // mode is decimal and positive. Whatever the other bytes are, the value
  // before each step is at most 207 * 111111 in size (six steps of a byte
  // worth -48 to 207), far inside the guard, so these steps need no guard.
  if (L - 1u < 7u && static_cast<uint32_t>(S[1]) - '1' <= 8u) [[likely]] {
    uint32_t V = static_cast<uint32_t>(S[1]) - 48u;
    for (uint32_t J = 2; J <= L; ++J) V = V * 10 + (static_cast<uint32_t>(S[J]) - 48u);
    return static_cast<int32_t>(V);
  }
  uint32_t I = 1;
  while (I <= L && S[I] == ' ') ++I;
  if (I > L) return 0;

  bool Hex = false;
  bool Negative = false;
  switch (S[I]) {
    case '$':
    case 'X':
    case 'x':
      Hex = true;
      ++I;
      break;
    case '+':
      ++I;
      break;
    case '-':
      Negative = true;
      ++I;
      break;
    case '0':  // "0x" is a prefix; a lone or ordinary "0" is the first digit
      if (I < L && (S[I + 1] == 'X' || S[I + 1] == 'x')) {
        Hex = true;
        I += 2;
      }
      break;
    default:
      break;
  }

  uint32_t V = 0;
  if (!Hex) {
    for (; I <= L; ++I) {
      if (static_cast<int32_t>(V) > 214748364) return 0;
      V = V * 10 + (static_cast<uint32_t>(S[I]) - 48u);
    }
  } else {
    for (; I <= L; ++I) {
      if (V > 0x7FFFFFFu) return 0;  // V is never negative here: 0x7FFFFFF * 16 + 15 fits
      const uint32_t C = S[I];
      uint32_t D;
      if (C - '0' <= 9u) {
        D = C - '0';
      } else if (C - 'A' <= 5u) {
        D = C - 'A' + 10;
      } else if (C - 'a' <= 5u) {
        D = C - 'a' + 10;
      } else {
        return 0;
      }
      V = V * 16 + D;
    }
  }
  if (Negative) V = 0u - V;
  return static_cast<int32_t>(V);
}
