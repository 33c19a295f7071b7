#include "apps/gulptimer/ReadMethods.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "apps/common/ThenDone.h"
#include "apps/gulptimer/LineWalk.h"
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/platform/Classes.h>
#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

namespace {

struct TFreeMem {
  void operator()(uint8_t* P) const noexcept { FreeMem(P); }
};
using TMemPtr = std::unique_ptr<uint8_t, TFreeMem>;

// Reads the whole file into a new buffer whose first byte is spare room for
// the first line's length byte; Size receives the file's byte count. A file
// that one 32-bit read cannot deliver whole, or a read that delivers less than
// the size (the file shortened meanwhile, or a failed read), raises "Stream
// read error" rather than leave bytes of the buffer unread.
TMemPtr ReadWholeFile(const std::string& FileName, int32_t& Size) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyNone);
  const int64_t FileSize = Stream.Size();
  if (FileSize < 0 || FileSize > std::numeric_limits<int32_t>::max() - 1)
    throw Exception("Stream read error");
  Size = static_cast<int32_t>(FileSize);
  TMemPtr Buffer(static_cast<uint8_t*>(GetMem(static_cast<size_t>(Size) + 1)));
  if (Stream.Read(Buffer.get() + 1, Size) != Size) throw Exception("Stream read error");
  return Buffer;
}

// Each block is walked in place. A line without a line end behind it is left
// unread while more data follows: the next Flush carries it in front of the
// next block, so every line is judged whole, and the last one is parsed once
// Finishing says that nothing follows. The walk keeps Cursor + Remaining at
// the end of the block's data, as the reader expects. Returns early, with the
// sum so far, at a line longer than 255 characters.
int64_t SumReaderLines(TCachedFileReader& Reader) {
  int64_t Sum = 0;
  for (;;) {
    const bool Last = Reader.Finishing;  // nothing follows the bytes held
    uint8_t* const End = Reader.Cursor + Reader.Remaining;
    uint8_t* const Unread = WalkLines(Reader.Cursor, End, Last, Sum);
    if (Unread == nullptr) return Sum;
    Reader.Cursor = Unread;
    Reader.Remaining = static_cast<int32_t>(End - Unread);
    if (Last) return Sum;
    Reader.Flush();
  }
}

}  // namespace

int64_t SumByStringList() { return SumByStringList(DataFileName); }
int64_t SumByFastBuffering() { return SumByFastBuffering(DataFileName); }
int64_t SumByCachedFileReader() { return SumByCachedFileReader(DataFileName); }

int64_t SumByStringList(const std::string& FileName) {
  int64_t Sum = 0;
  TStringList List;
  List.LoadFromFile(FileName);
  const int32_t Count = List.Count();
  for (int32_t I = 0; I < Count; ++I) Sum += StrToInt(List.Strings(I));
  return Sum;
}

int64_t SumByFastBuffering(const std::string& FileName) {
  int32_t Size = 0;
  const TMemPtr Buffer = ReadWholeFile(FileName, Size);
  int64_t Sum = 0;
  uint8_t* const Data = Buffer.get() + 1;
  WalkLines(Data, Data + Size, true, Sum);
  return Sum;
}

int64_t SumByCachedFileReader(const std::string& FileName) {
  TCachedFileReader Reader;
  Reader.Open(FileName, true);  // a failed Open is not followed by Done
  int64_t Sum = 0;
  RunThenDone(Reader, [&Sum](TCachedFileReader& R) { Sum = SumReaderLines(R); });
  return Sum;
}
