// Teardown after a request the system refused at once. Windows leaves such a
// request's record reading STATUS_PENDING (the start set it, and a refusal
// writes nothing back), so a teardown that took the record's word would
// cancel a request that does not exist, watch it for seconds and leave its
// block, event and worker behind. A full device refuses every write at once;
// a read at the end of a file of whole blocks may be refused at once with
// ERROR_HANDLE_EOF. The teardown must ask no cancel (none is in flight), and
// leave no block and no handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/HandleCount.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "../FaultCheck.h"
#include "../FileTestData.h"
#include "../WriterFill.h"

using namespace Brimsels;

namespace {

// What a teardown left: the cancels it asked for, the blocks and the handles
// still held, measured from the fixture's start.
class RefusalTeardown : public testing::Test {
 protected:
  void SetUp() override {
    // The first text of a system error, and the first file the test reads,
    // leave the run time's and the system's caches holding a few handles for
    // good: they are made before the count is taken.
    const std::string Warm = Dir.File("warm.txt");
    WriteWholeFile(Warm, "warm");
    EXPECT_EQ(ReadWholeFile(Warm), "warm");
    try {
      RaiseLastOSError(ERROR_DISK_FULL);
    } catch (const EOSError& E) {
      EXPECT_EQ(E.ErrorCode, static_cast<DWORD>(ERROR_DISK_FULL));
    }
    Begin();
  }
  // Takes the count of the handles held now.
  void Begin() {
    FHandles = OpenHandleCount();
    ASSERT_GE(FHandles, 0);
    sys::ResetCallCounts();
  }
  void TearDown() override {
    sys::ClearFaults();
    sys::CompleteOverlappedAtOnce(false);
  }

  void ExpectNothingLeft(const TQuarantineAllocator& Memory) {
    EXPECT_EQ(sys::CallCount(sys::Op::CancelIo), 0u) << "a request that was never in flight was cancelled";
    EXPECT_EQ(Memory.Live(), 0) << "a block was left behind";
    EXPECT_TRUE(Memory.Intact());
    EXPECT_EQ(OpenHandleCount(), FHandles) << "a handle (the file's or the event's) was left open";
  }

  TTempDir Dir;
  int64_t FHandles = 0;
};

// A full device: every write refused at once with ERROR_DISK_FULL, from the
// first block on or after some went to the file.
TEST_F(RefusalTeardown, FullDeviceUnderTheWriter) {
  const std::string Data = Pattern(3 * int64_t{BlockSize} + 500);
  for (const int32_t Nth : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "refused from write " << Nth);
    const std::string Name = Dir.File("full" + std::to_string(Nth) + ".bin");
    Begin();
    {
      TQuarantineAllocator Memory;
      sys::ScopedFault Full({sys::Op::WriteFile, Nth, ERROR_DISK_FULL, 0, 1000, true});
      TCachedFileWriter W;
      W.Open(Name, true);
      const TRaised First = Fill(W, Data, TFill::Cursor, 7);
      const TRaised AtDone = Catch([&] { W.Done(); });
      const TRaised& Reported = First.Any() ? First : AtDone;
      EXPECT_EQ(Reported.Code, static_cast<DWORD>(ERROR_DISK_FULL)) << Reported;
      EXPECT_FALSE(HandleIsFile(W.Handle));
      ExpectNothingLeft(Memory);
    }
    EXPECT_EQ(ReadWholeFile(Name).size(), static_cast<size_t>(Nth - 1) * BlockSize);
  }
}

// A file of exactly 1, 2 and 3 blocks, read through to its end and let go,
// in both modes; asynchronously with the read at the end answered by its wait
// (as wine answers it) and refused at once (as Windows may).
TEST_F(RefusalTeardown, EndOfAFileOfWholeBlocks) {
  struct TWay {
    const char* What;
    bool Async;
    bool AtOnce;
  };
  for (const int32_t Blocks : {1, 2, 3}) {
    const std::string Name = Dir.File("blocks" + std::to_string(Blocks) + ".bin");
    const int64_t Size = int64_t{Blocks} * BlockSize;
    WriteWholeFile(Name, Pattern(Size));
    for (const TWay Way : {TWay{"sync", false, false}, TWay{"async, the end from the wait", true, false},
                           TWay{"async, the end refused at once", true, true}}) {
      SCOPED_TRACE(testing::Message() << Blocks << " blocks, " << Way.What);
      Begin();
      TQuarantineAllocator Memory;
      sys::CompleteOverlappedAtOnce(Way.AtOnce);
      std::string Read;
      TCachedFileReader R;
      const TRaised Raised = Catch([&] {
        R.Open(Name, Way.Async);
        for (;;) {
          Read.append(reinterpret_cast<const char*>(R.Cursor), static_cast<size_t>(R.Remaining));
          R.Cursor += R.Remaining;
          R.Remaining = 0;
          if (R.Finishing) break;
          R.Flush();
        }
        R.Done();
      });
      sys::CompleteOverlappedAtOnce(false);
      EXPECT_FALSE(Raised.Any()) << Raised;
      EXPECT_EQ(static_cast<int64_t>(Read.size()), Size);
      EXPECT_EQ(PatternBreak(Read), -1);
      // The read at the end was asked for: the teardown follows it.
      if (Way.Async) {
        EXPECT_EQ(sys::CallCount(sys::Op::ReadFile), static_cast<uint64_t>(Blocks + 1));
      }
      ExpectNothingLeft(Memory);
    }
  }
}

}  // namespace
