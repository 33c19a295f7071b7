// A file that a writer or reader has just closed can be opened at once, even
// exclusively: pourtimer compares each output right after its writer's Done.
// Nothing of a finished request may keep the file (or its share lock) alive
// after CloseHandle. And one reader object opened again after its Done reads
// the new file as a new object would.
#include <gtest/gtest.h>

#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

#include "FileTestData.h"

using namespace Brimsels;

namespace {

class ReopenAfterDone : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("out.txt");
};

TEST_P(ReopenAfterDone, WriterThenExclusiveOpen) {
  const std::string Data = Pattern(BlockSize + 100);
  int32_t Refused = 0;
  for (int Round = 0; Round < 2000; ++Round) {
    TCachedFileWriter W;
    try {
      W.Open(Name, true);  // an exclusive open too, right after the one before
    } catch (const EBrimsel&) {
      ++Refused;
      continue;
    }
    W.Write(Data.data(), static_cast<int32_t>(Data.size()));
    W.Done();
    const HANDLE H = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (!HandleIsFile(H)) {
      ++Refused;
    } else {
      CloseHandle(H);
    }
  }
  EXPECT_EQ(Refused, 0) << "rounds in which the closed file was still locked";
}

TEST_P(ReopenAfterDone, ReaderThenWriter) {
  WriteWholeFile(Name, Pattern(3 * BlockSize));
  int32_t Refused = 0;
  for (int Round = 0; Round < 300; ++Round) {
    TCachedFileReader R;
    R.Open(Name, true);  // Done with the read-ahead in flight
    R.Done();
    const HANDLE H = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (!HandleIsFile(H)) {
      ++Refused;
    } else {
      CloseHandle(H);
    }
  }
  EXPECT_EQ(Refused, 0) << "rounds in which the closed file was still locked";
}

// One reader object, opened file after file (each Open after the Done of the
// one before): every file is read from its first byte to its last, its first
// read made by Open, its end met where its size puts it and its flushes
// counted from 1, whatever the file before left behind (its end met or a
// read-ahead still in flight, a worker or none). Each file's bytes are the
// pattern from a position of its own, so a block of the file before shows.
TEST_P(ReopenAfterDone, OneReaderOpenedAgainReadsEachFileAfresh) {
  struct TRound {
    const char* What;
    int64_t Size;
    bool Async;
    bool ToTheEnd;   // read to the end; else Done after the first flush, a read-ahead in flight
    int32_t Flushes; // FlushCount at Done: Open's read is the first
  };
  const TRound Rounds[] = {
      {"three blocks and a bit, to the end", 3 * BlockSize + 100, true, true, 4},
      {"two blocks and a bit, left after one flush", 2 * BlockSize + 7, true, false, 2},
      {"one block exactly, to the end", BlockSize, true, true, 2},
      {"a short file without a worker", 100, false, true, 1},
      {"a short file with a worker", 4097, true, true, 1},
      {"three blocks and a bit again, left at once", 3 * BlockSize + 5, true, false, 1},
      {"four blocks exactly, to the end", 4 * BlockSize, true, true, 5},
  };
  TCachedFileReader R;
  int64_t From = 0;
  for (const TRound& C : Rounds) {
    SCOPED_TRACE(C.What);
    From += 17;
    const std::string File = Dir.File(std::to_string(From) + ".bin");
    WriteWholeFile(File, Pattern(C.Size, From));
    R.Open(File, C.Async);
    EXPECT_EQ(R.FileSize, C.Size);
    EXPECT_EQ(R.FlushCount, 1);
    EXPECT_EQ(R.Finishing, C.Size < BlockSize);
    EXPECT_EQ(R.Remaining, C.Size < BlockSize ? C.Size : BlockSize);
    int64_t At = 0;
    for (;;) {
      EXPECT_EQ(PatternBreak(R.Cursor, R.Remaining, From + At), -1) << "at " << At;
      At += R.Remaining;
      R.Cursor += R.Remaining;
      R.Remaining = 0;
      if (R.Finishing || (!C.ToTheEnd && R.FlushCount == C.Flushes)) break;
      R.Flush();
    }
    EXPECT_EQ(R.FlushCount, C.Flushes);
    if (C.ToTheEnd) {
      EXPECT_EQ(At, C.Size);
    }
    R.Done();
  }
}

BRIMSELS_ON_EVERY_BACKEND(ReopenAfterDone);

}  // namespace
