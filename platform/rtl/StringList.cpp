#include <cstring>

#include <Brimsels/platform/rtl/StringList.h>

#include <Brimsels/platform/rtl/FileStream.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

// Reads the whole file into one string. The size is taken once at the start;
// a file that shrinks meanwhile gives what was there, and a failed read raises.
std::string ReadWholeFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  const int64_t Size = File.Size();
  if (Size < 0) RaiseLastOSError();
  std::string Text(static_cast<size_t>(Size), '\0');
  int64_t Done = 0;
  while (Done < Size) {
    const int64_t Left = Size - Done;
    const int32_t Piece = Left < INT32_MAX ? static_cast<int32_t>(Left) : INT32_MAX;
    const int32_t Got = FileRead(File.Handle(), Text.data() + Done, Piece);
    if (Got < 0) throw EReadError("Stream read error");
    if (Got == 0) break;
    Done += Got;
  }
  Text.resize(static_cast<size_t>(Done));
  return Text;
}

// Calls Line(Start, End) for each line of [P, End) and returns their count. A
// line ends at CR, at LF or at CR LF; LF CR is two line ends; a line end at the
// very end adds no empty line.
template <typename TLine>
size_t SplitLines(const char* P, const char* End, TLine&& Line) {
  size_t Count = 0;
  while (P < End) {
    const char* Start = P;
    while (P < End && *P != '\r' && *P != '\n') ++P;
    Line(Start, P);
    ++Count;
    if (P < End && *P == '\r') ++P;
    if (P < End && *P == '\n') ++P;
  }
  return Count;
}

}  // namespace

void TStringList::LoadFromFile(const std::string& FileName) {
  const std::string Text = ReadWholeFile(FileName);
  // A NUL byte ends the text.
  const char* P = Text.data();
  const char* End = static_cast<const char*>(std::memchr(P, '\0', Text.size()));
  if (End == nullptr) End = P + Text.size();

  // Two passes over the same walk: the first counts the lines, so that the
  // list is allocated once (a large file holds tens of millions of them).
  std::vector<std::string> Lines;
  Lines.reserve(SplitLines(P, End, [](const char*, const char*) {}));
  SplitLines(P, End, [&Lines](const char* S, const char* E) { Lines.emplace_back(S, E); });
  FStrings.swap(Lines);
}

const std::string& TStringList::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) {
    throw EStringListError(Format("List index out of bounds (%d)", {Index}));
  }
  return FStrings[static_cast<size_t>(Index)];
}

}  // namespace Brimsels
