// The appending file writer when a write is cut short: part of the block
// lands at the end of the file, then the write fails. The system puts every
// write of an appending handle at the end whatever the file pointer says, so
// a retry of the block (a later Flush, or Done's) must write only what did
// not land. After the failure and the retries, the file holds what it held
// before and behind it an unbroken prefix of what was written, each byte once;
// when a retry went through, the prefix reaches the end of the failed block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "FaultCheck.h"
#include "FileTestData.h"
#include "SeamFaults.h"
#include "WriterFill.h"

using namespace Brimsels;

namespace {

constexpr int64_t kTotal = 4 * int64_t{BlockSize} + 777;

using seam::TCause;

struct TAppendCutCase {
  const char* Name;
  int32_t Block;            // the block (from 1) whose write is cut short
  int64_t ShortBy;          // how many bytes of it do not land
  bool ForGood;             // true: every write after the cut fails too (a full disk)
  std::vector<int64_t> Again;  // each retry (an explicit Flush) is cut short by this much once more
};

const TAppendCutCase kCuts[] = {
    {"the first block cut short by 1000, the retry goes through", 1, 1000, false, {}},
    {"the third block cut short by one byte, the retry goes through", 3, 1, false, {}},
    {"the second block cut short to one byte, the retry goes through", 2, BlockSize - 1, false, {}},
    {"the second block cut short, the first retry cut short again, the second goes through", 2, 40000, false,
     {30000}},
    {"the second block cut short three times over", 2, 100000, false, {70000, 5}},
    {"a full disk in the middle of the second block", 2, 4096, true, {}},
};

class AppendRetry : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Old = "what the file held before\n" + Bytes(5000, 7);
  std::string Data = Bytes(kTotal);
  int32_t Files = 0;

  std::string NextName() {
    const std::string Name = Dir.File("log" + std::to_string(++Files) + ".txt");
    WriteWholeFile(Name, Old);
    return Name;
  }
};

TEST_P(AppendRetry, CutShortWriteLandsOnceBehindTheOldEnd) {
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::SmallWrite}) {
      for (const TAppendCutCase& C : kCuts) {
        SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + FillName(How) + ", " + C.Name);
        const std::string Name = NextName();
        TQuarantineAllocator Memory;
        if (C.ForGood) {
          seam::ArmShortThenFailing(Async, C.Block, C.ShortBy, TCause::DiskFull, 1000);
        } else {
          seam::ArmCutShortOnce(Async, C.Block, C.ShortBy);
        }
        TCachedFileWriter W;
        W.OpenAppend(Name, Async);
        const TRaised First = Fill(W, Data, How, 5);
        std::vector<TRaised> Retries;
        for (const int64_t ShortBy : C.Again) {
          sys::ClearFaults();
          seam::ArmCutShortOnce(Async, 1, ShortBy);
          Retries.push_back(Catch([&] { W.Flush(); }));
        }
        const TRaised AtDone = Catch([&] { W.Done(); });
        sys::ClearFaults();

        const TRaised& Reported = First.Any() ? First : AtDone;
        const DWORD Code =
            C.ForGood ? seam::RaisedForShortThenFailing(TCause::DiskFull) : seam::RaisedForCutShortOnce();
        EXPECT_EQ(Reported.Class, "EOSError") << Reported;
        EXPECT_EQ(Reported.Code, Code) << Reported;
        EXPECT_EQ(Memory.Live(), 0) << "Done left a block allocated";
        EXPECT_TRUE(Memory.Intact()) << "a block was written after it was released";

        const std::string OnDisk = ReadWholeFile(Name);
        ASSERT_GE(OnDisk.size(), Old.size());
        EXPECT_EQ(OnDisk.substr(0, Old.size()), Old) << "the old content changed";
        const std::string Ours = OnDisk.substr(Old.size());
        EXPECT_TRUE(IsPrefix(Ours, Data)) << "the bytes appended (" << Ours.size()
                                          << ") are no prefix of what was written";
        const int64_t Before = int64_t{C.Block - 1} * BlockSize;
        if (Async || C.ForGood) {
          // No retry went through (the worker never writes a failed block
          // again): the blocks before the cut, and what landed of it.
          EXPECT_EQ(static_cast<int64_t>(Ours.size()), Before + BlockSize - C.ShortBy);
        } else {
          // Each retry wrote what was left of the block, and the last one
          // went through, so the block is whole; nothing was taken behind it
          // after the failure.
          for (const TRaised& R : Retries) EXPECT_EQ(R.Code, seam::RaisedForCutShortOnce()) << R;
          EXPECT_EQ(static_cast<int64_t>(Ours.size()), Before + BlockSize);
        }
      }
    }
  }
}

// A write cut short without a cause. Linux: the back end goes on with the
// rest itself (the synchronous write and the overlapped one on every back
// end), at the end of the file where the first part landed, and the whole of
// it arrives with no failure. Windows: the short count is the failure, and
// the synchronous writer's retry in Done writes the rest.
TEST_P(AppendRetry, WriteCutShortWithoutACause) {
  for (const bool Async : {false, true}) {
    for (const int64_t ShortBy : {int64_t{1}, int64_t{5000}, int64_t{BlockSize} - 1}) {
      SCOPED_TRACE(testing::Message() << (Async ? "async" : "sync") << ", short by " << ShortBy);
      const std::string Name = NextName();
      sys::ArmFault(seam::Shorten(seam::WriteCall(Async), 2, ShortBy));
      TCachedFileWriter W;
      W.OpenAppend(Name, Async);
      const TRaised First = Fill(W, Data, TFill::SmallWrite, 9);
      const TRaised AtDone = Catch([&] { W.Done(); });
      sys::ClearFaults();
      const std::string OnDisk = ReadWholeFile(Name);
      ASSERT_GE(OnDisk.size(), Old.size());
      EXPECT_EQ(OnDisk.substr(0, Old.size()), Old) << "the old content changed";
      const std::string Ours = OnDisk.substr(Old.size());
#ifdef _WIN32
      const TRaised& Reported = First.Any() ? First : AtDone;
      EXPECT_EQ(Reported.Code, DWORD{ERROR_WRITE_FAULT}) << Reported;
      const int64_t Expected = Async ? 2 * int64_t{BlockSize} - ShortBy : 2 * int64_t{BlockSize};
      EXPECT_TRUE(IsPrefix(Ours, Data)) << "the bytes appended are no prefix of what was written";
      EXPECT_EQ(static_cast<int64_t>(Ours.size()), Expected);
#else
      EXPECT_FALSE(First.Any()) << First;
      EXPECT_FALSE(AtDone.Any()) << AtDone;
      EXPECT_TRUE(Ours == Data) << "the file holds " << Ours.size() << " bytes behind the old ones, not the "
                                << Data.size() << " written, or other bytes";
#endif
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(AppendRetry);

}  // namespace
