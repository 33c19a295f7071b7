// The line rules the plain way, a byte at a time: the model that the face's
// line walk is compared with.
#pragma once

#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>

inline std::vector<std::string> ModelLines(const std::string& Text, Brimsels::line_end Rule) {
  using Brimsels::line_end;
  std::vector<std::string> Lines;
  std::string Line;
  bool Open = false;  // any: inside a line
  for (const char C : Text) {
    if (Rule == line_end::any) {
      if (C == '\r' || C == '\n') {
        if (Open) Lines.push_back(Line);
        Line.clear();
        Open = false;
      } else {
        Line += C;
        Open = true;
      }
    } else if (C == '\n') {
      if (Rule == line_end::crlf && !Line.empty() && Line.back() == '\r') Line.pop_back();
      Lines.push_back(Line);
      Line.clear();
    } else {
      Line += C;
    }
  }
  if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

// The pieces between the bytes Delimiter: each one ends a piece, and a last
// piece without one is a piece unless it is empty.
inline std::vector<std::string> ModelPieces(const std::string& Text, char Delimiter) {
  std::vector<std::string> Pieces;
  std::string Piece;
  for (const char C : Text) {
    if (C == Delimiter) {
      Pieces.push_back(Piece);
      Piece.clear();
    } else {
      Piece += C;
    }
  }
  if (!Piece.empty()) Pieces.push_back(Piece);
  return Pieces;
}

// What a walk with a line limit gives of Lines: the lines in front of the
// first one longer than Limit. Tells whether that one was there to refuse.
inline bool CutAtLimit(std::vector<std::string>& Lines, size_t Limit) {
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (Lines[I].size() > Limit) {
      Lines.resize(I);
      return true;
    }
  }
  return false;
}
