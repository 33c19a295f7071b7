#include "apps/pourtimer/WriteMethods.h"

#include <cstring>

#include "apps/common/ThenDone.h"
#include "apps/pourtimer/TestData.h"
#include <Brimsels/core/CachedFileWriter.h>

using namespace Brimsels;

namespace {

// Runs Fill on a writer opened in asynchronous mode and always calls Done,
// reporting the first failure (RunThenDone).
template <class TFill>
void WithAsyncWriter(const std::string& FileName, TFill&& Fill) {
  TCachedFileWriter Writer;
  Writer.Open(FileName, true);
  RunThenDone(Writer, Fill);
}

// The cursor loop keeps Cursor and Remaining in locals: a store through a byte
// pointer may alias the writer's own fields, so working on the fields would
// reload them after every copy. The fields are brought up to date around every
// call into the writer.
void FillThroughCursor(TCachedFileWriter& Writer, int32_t Passes) {
  uint8_t* Cursor = Writer.Cursor;
  int32_t Remaining = Writer.Remaining;
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    for (const TTestItem& Item : TestData) {
      // Every text fits the 8 bytes of its entry, so no item needs a call.
      // Remaining is at least 1 here, so this copy and the line end reach at
      // most 9 bytes past the data area, into the tail room the writer keeps
      // behind it. Bytes copied past the item's characters are overwritten by
      // what follows, or lie beyond the last Cursor and never reach the file.
      const int32_t L = Item.Len;
      if (L > 4)
        std::memcpy(Cursor, Item.Text, 8);
      else
        std::memcpy(Cursor, Item.Text, 4);
      Cursor += L;
      Remaining -= L;
      std::memcpy(Cursor, CRLF, 2);
      Cursor += 2;
      Remaining -= 2;
      if (Remaining <= 0) [[unlikely]] {
        // An ordinary flush: the full block goes out and the overflow moves to
        // the front of the next one.
        Writer.Cursor = Cursor;
        Writer.Remaining = Remaining;
        Writer.Flush();
        Cursor = Writer.Cursor;
        Remaining = Writer.Remaining;
      }
    }
  }
  Writer.Cursor = Cursor;
  Writer.Remaining = Remaining;
}

}  // namespace

void WriteTestData(TStream& Stream) { WriteTestData(Stream, TestPasses); }

void WriteTestData(TStream& Stream, int32_t Passes) {
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    for (const TTestItem& Item : TestData) {
      Stream.Write(Item.Text, Item.Len);
      Stream.Write(CRLF, 2);
    }
  }
}

void WriteByFileStream(const std::string& FileName) { WriteByFileStream(FileName, TestPasses); }

void WriteByFileStream(const std::string& FileName, int32_t Passes) {
  TFileStream Stream(FileName, fmCreate);  // freed, and the file closed, on every path
  WriteTestData(Stream, Passes);
}

void WriteByMemoryStream(const std::string& FileName) { WriteByMemoryStream(FileName, TestPasses); }

void WriteByMemoryStream(const std::string& FileName, int32_t Passes) {
  TMemoryStream Stream;
  WriteTestData(Stream, Passes);
  Stream.SaveToFile(FileName);
}

void WriteBySimpleCachedFileWriter(const std::string& FileName) {
  WriteBySimpleCachedFileWriter(FileName, TestPasses);
}

void WriteBySimpleCachedFileWriter(const std::string& FileName, int32_t Passes) {
  WithAsyncWriter(FileName, [Passes](TCachedFileWriter& Writer) {
    for (int32_t Pass = 0; Pass < Passes; ++Pass) {
      for (const TTestItem& Item : TestData) {
        Writer.Write(Item.Text, Item.Len);
        Writer.Write(CRLF, 2);
      }
    }
  });
}

void WriteByFastCachedFileWriter(const std::string& FileName) {
  WriteByFastCachedFileWriter(FileName, TestPasses);
}

void WriteByFastCachedFileWriter(const std::string& FileName, int32_t Passes) {
  WithAsyncWriter(FileName,
                  [Passes](TCachedFileWriter& Writer) { FillThroughCursor(Writer, Passes); });
}
