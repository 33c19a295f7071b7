// What the tests of writers at exit, at a thread's end and across fork write:
// a million bytes of numbered lines, put in as a program writes its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <Brimsels/stream/Stream.h>

// 1,000,000 bytes: the last of them in a block still held at the end.
inline std::string Content(char Seed) {
  std::string Text;
  for (int I = 0; Text.size() < 1000000; ++I) {
    Text += std::to_string(I);
    Text += Seed;
    Text += '\n';
  }
  Text.resize(1000000);
  return Text;
}

// Text through W in pieces of 100 bytes: the blocks go out one by one
// through the flush exchange.
inline void WriteInPieces(Brimsels::writer& W, const std::string& Text) {
  for (size_t At = 0; At < Text.size(); At += 100) W.write(std::string_view(Text).substr(At, 100));
}
