// The file writer when the system fails its writes, through the fault seam:
// every way of filling the writer, both modes, both back ends, and on Windows
// both ways a failed overlapped write comes back. The failure must come out
// as the last-OS-error exception with its cause, Done must release everything
// without crashing, no block may be released while a transfer still uses it,
// and the file must hold an unbroken prefix of what was written: no byte lost
// in the middle, none written twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/HandleInfo.h>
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

constexpr int64_t kTotal = 5 * int64_t{BlockSize} + 12345;

using seam::TCause;

struct TWriteFaultCase {
  const char* Name;
  int32_t Nth;       // the write request that fails
  TCause Cause;      // what it fails for
  int64_t ShortBy;   // > 0: that request first moves this many bytes fewer, then its rest fails
  int32_t Times;     // how many requests fail from there on (a full disk stays full)
};

const TWriteFaultCase kWriteFaults[] = {
    {"disk full at the first write", 1, TCause::DiskFull, 0, 1000},
    {"disk full at the third write", 3, TCause::DiskFull, 0, 1000},
    {"disk full in the middle of the second write", 2, TCause::DiskFull, 1000, 1000},
    {"quota exceeded at the second write", 2, TCause::QuotaExceeded, 0, 1000},
    {"file too large at the fourth write", 4, TCause::FileTooLarge, 0, 1000},
    {"one I/O error at the second write", 2, TCause::IoError, 0, 1},
    {"one I/O error in the middle of the third write", 3, TCause::IoError, 4096, 1},
};

class WriterFault : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("out.txt");
  std::string Data = Bytes(kTotal);
  int32_t Files = 0;

  // A new name for each run, so that no run depends on how soon the file of
  // the run before is let go of.
  std::string NextName() { return Name = Dir.File("out" + std::to_string(++Files) + ".txt"); }
};

TEST_P(WriterFault, FailedWriteIsReportedAndLeavesAPrefixOnDisk) {
  for (const bool Async : {false, true}) {
    for (const seam::TFailWhen When : seam::FailWhens(Async)) {
      for (const TFill How : {TFill::Cursor, TFill::SmallWrite, TFill::LongWrite}) {
        for (const TWriteFaultCase& F : kWriteFaults) {
          SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + seam::WhenName(When) + ", " + FillName(How) +
                       ", " + F.Name);
          NextName();
          TQuarantineAllocator Memory;
          TRaised First;
          TRaised AtDone;
          HANDLE Handle = INVALID_HANDLE_VALUE;
          {
            if (F.ShortBy > 0) {
              seam::ArmShortThenFailing(Async, F.Nth, F.ShortBy, F.Cause, F.Times, When);
            } else {
              sys::ArmFault(seam::Fail(seam::WriteCall(Async), F.Nth, F.Cause, F.Times, When));
            }
            TCachedFileWriter W;
            W.Open(Name, Async);
            Handle = W.Handle;
            First = Fill(W, Data, How, 7);
            AtDone = Catch([&] { W.Done(); });
            sys::ClearFaults();
            EXPECT_EQ(W.Handle, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(W.FileName.empty());
          }
          // The failure surfaces while filling, or at the latest in Done.
          const DWORD Code = F.ShortBy > 0 ? seam::RaisedForShortThenFailing(F.Cause) : seam::Raised(F.Cause);
          const TRaised& Reported = First.Any() ? First : AtDone;
          EXPECT_EQ(Reported.Class, "EOSError") << Reported;
          EXPECT_EQ(Reported.Code, Code) << Reported;
          EXPECT_EQ(Reported.Message, OSErrorText(Code));
          // Done after a failure raises nothing else than the system's failure.
          if (First.Any() && AtDone.Any()) {
            EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
          }

          TCreateFileCall Info;
          EXPECT_FALSE(QueryHandleInfo(Handle, Info)) << "Done left the file open";
          EXPECT_EQ(Memory.Live(), 0) << "Done left a block allocated";
          EXPECT_TRUE(Memory.Intact()) << "a block was written after it was released";

          const std::string OnDisk = ReadWholeFile(Name);
          if (F.Times > 1) {
            EXPECT_LT(OnDisk.size(), Data.size()) << "a write that failed for good reached the file";
          }
          EXPECT_TRUE(IsPrefix(OnDisk, Data)) << "the file is no prefix of what was written (" << OnDisk.size()
                                              << " bytes)";
        }
      }
    }
  }
}

// The last write, made by Done, fails: Done raises it, and the blocks
// written before it are on disk (and on Windows, when the failure came from
// the wait, the last block too: the write itself ran).
TEST_P(WriterFault, TransientFailureInTheLastWriteOfDoneIsReported) {
  const std::string Written = Data.substr(0, BlockSize + 100);
  for (const bool Async : {false, true}) {
    for (const seam::TFailWhen When : seam::FailWhens(Async)) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + seam::WhenName(When));
      NextName();
      TQuarantineAllocator Memory;
      TCachedFileWriter W;
      W.Open(Name, Async);
      ASSERT_FALSE(Fill(W, Written, TFill::SmallWrite, 3).Any());
      const sys::Op Call = seam::WriteCall(Async);
      // The block flushed by the fill may still be in flight: the next request is Done's.
      sys::ScopedFault Fault(seam::Fail(Call, 1, TCause::IoError, 1, When));
      const uint64_t Before = sys::CallCount(Call);
      const TRaised AtDone = Catch([&] { W.Done(); });
      EXPECT_GT(sys::CallCount(Call), Before);
      EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
      EXPECT_EQ(AtDone.Code, seam::Raised(TCause::IoError));
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(Memory.Intact());
      const std::string OnDisk = ReadWholeFile(Name);
      const std::string Expected = seam::FailedTransferWasMade(Async, When) ? Written : Written.substr(0, BlockSize);
      EXPECT_TRUE(OnDisk == Expected) << "the file holds " << OnDisk.size() << " bytes, not the "
                                      << Expected.size() << " expected";
    }
  }
}

// Allocation failures while opening: the file is created, the allocation
// fails, and Open leaves nothing behind (a failed Open is never followed by
// Done).
TEST_P(WriterFault, AllocationFailureInOpenLeavesNothingBehind) {
  for (const bool Async : {false, true}) {
    // Async: the worker's block is the first allocation, the buffer's the second.
    for (const int32_t FailNth : Async ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1}) {
      SCOPED_TRACE(testing::Message() << (Async ? "async" : "sync") << ", allocation " << FailNth);
      NextName();
      TQuarantineAllocator Memory;
      Memory.FailNth = FailNth;
      TCachedFileWriter W;
      const TRaised Open = Catch([&] { W.Open(Name, Async); });
      EXPECT_EQ(Open.Class, "EOutOfMemory") << Open;
      EXPECT_EQ(Open.Message, "Out of memory");
      EXPECT_EQ(W.Handle, INVALID_HANDLE_VALUE);
      TCreateFileCall Info;
      EXPECT_FALSE(QueryHandleInfo(LastCreateFileCall().Result, Info)) << "a failed Open left the file open";
      EXPECT_EQ(Memory.Live(), 0);
      // The name is free again: nothing holds the file.
      TCachedFileWriter Again;
      EXPECT_NO_THROW(Again.Open(Name, Async));
      Again.Done();
    }
  }
}

// The system refuses the file itself: the writer's own message, with the name
// as passed, whatever the cause.
TEST_P(WriterFault, CreateRefusedBySystemNamesTheFile) {
  for (const TCause Cause : {TCause::TooManyFiles, TCause::DiskFull, TCause::AccessDenied, TCause::ReadOnly}) {
    SCOPED_TRACE(seam::Info(Cause).Name);
    sys::ScopedFault Fault(seam::Fail(seam::OpenCall(), 1, Cause));
    TCachedFileWriter W;
    const TRaised Open = Catch([&] { W.Open(Name, true); });
    EXPECT_EQ(Open.Class, "EBrimsel");
    EXPECT_EQ(Open.Message, "Cannot create file:\r" + Name);
    EXPECT_EQ(W.Handle, INVALID_HANDLE_VALUE);
  }
}

BRIMSELS_ON_EVERY_BACKEND(WriterFault);

}  // namespace
