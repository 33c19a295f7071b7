// The file writer when the system fails its writes, through the kernel seam:
// every way of filling the writer, both modes, both back ends. The failure
// must come out as the last-OS-error exception with its cause, Done must
// release everything without crashing, no block may be released while a
// transfer still uses it, and the file must hold an unbroken prefix of what
// was written: no byte lost in the middle, none written twice.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "lib/CachedFileWriter.h"
#include "platform/testing/HandleInfo.h"
#include "platform/testing/FaultSeam.h"
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "FaultCheck.h"
#include "FileTestData.h"
#include "WriterFill.h"

namespace {

constexpr int64_t kTotal = 5 * int64_t{kBlock} + 12345;

struct TWriteFaultCase {
  const char* Name;
  int32_t Nth;       // the write request that fails
  int Errno;         // the cause it fails with
  int64_t ShortBy;   // > 0: that request first moves this many bytes fewer, then its rest fails
  int32_t Times;     // how many requests fail from there on (a full disk stays full)
  DWORD Code;
};

const TWriteFaultCase kWriteFaults[] = {
    {"disk full at the first write", 1, ENOSPC, 0, 1000, ERROR_DISK_FULL},
    {"disk full at the third write", 3, ENOSPC, 0, 1000, ERROR_DISK_FULL},
    {"disk full in the middle of the second write", 2, ENOSPC, 1000, 1000, ERROR_DISK_FULL},
    {"quota exceeded at the second write", 2, EDQUOT, 0, 1000, ERROR_DISK_FULL},
    {"file too large at the fourth write", 4, EFBIG, 0, 1000, ERROR_FILE_TOO_LARGE},
    {"one I/O error at the second write", 2, EIO, 0, 1, ERROR_IO_DEVICE},
    {"one I/O error in the middle of the third write", 3, EIO, 4096, 1, ERROR_IO_DEVICE},
};

class WriterFault : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("out.txt");
  std::string Data = Noise(kTotal);
  int32_t Files = 0;

  // A new name for each run, so that no run depends on how soon the file of
  // the run before is let go of.
  std::string NextName() { return Name = Dir.File("out" + std::to_string(++Files) + ".txt"); }
};

TEST_P(WriterFault, FailedWriteIsReportedAndLeavesAPrefixOnDisk) {
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::SmallWrite, TFill::LongWrite}) {
      for (const TWriteFaultCase& F : kWriteFaults) {
        SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + FillName(How) + ", " + F.Name);
        NextName();
        TQuarantineAllocator Memory;
        TRaised First;
        TRaised AtDone;
        HANDLE Handle = INVALID_HANDLE_VALUE;
        {
          // Synchronous mode writes at the file pointer, the worker at its own position.
          const sys::Op Call = Async ? sys::Op::Pwrite : sys::Op::Write;
          if (F.ShortBy > 0) {
            sys::ArmFault({Call, F.Nth, 0, F.ShortBy, 1});
            sys::ArmFault({Call, F.Nth + 1, F.Errno, 0, F.Times});
          } else {
            sys::ArmFault({Call, F.Nth, F.Errno, 0, F.Times});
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
        const TRaised& Reported = First.Any() ? First : AtDone;
        EXPECT_EQ(Reported.Class, "EOSError") << Reported;
        EXPECT_EQ(Reported.Code, F.Code) << Reported;
        EXPECT_EQ(Reported.Message, OSErrorText(F.Code));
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

// The last write, made by Done, fails: Done raises it, and the blocks
// written before it are on disk.
TEST_P(WriterFault, TransientFailureInTheLastWriteOfDoneIsReported) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    NextName();
    TQuarantineAllocator Memory;
    TCachedFileWriter W;
    W.Open(Name, Async);
    ASSERT_FALSE(Fill(W, Data.substr(0, kBlock + 100), TFill::SmallWrite, 3).Any());
    const sys::Op Call = Async ? sys::Op::Pwrite : sys::Op::Write;
    // The block flushed by the fill may still be in flight: the next request is Done's.
    sys::ScopedFault Fault({Call, 1, EIO});
    const uint64_t Before = sys::CallCount(Call);
    const TRaised AtDone = Catch([&] { W.Done(); });
    EXPECT_GT(sys::CallCount(Call), Before);
    EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
    EXPECT_EQ(AtDone.Code, ERROR_IO_DEVICE);
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_TRUE(Memory.Intact());
    const std::string OnDisk = ReadWholeFile(Name);
    EXPECT_EQ(OnDisk.size(), static_cast<size_t>(kBlock));
    EXPECT_TRUE(IsPrefix(OnDisk, Data));
  }
}

// Writes interrupted by signals are made again, the interrupted ones and the
// continuation of a write cut short alike: the file holds exactly the bytes
// given.
TEST_P(WriterFault, InterruptedWritesAreRetried) {
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::LongWrite}) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + FillName(How));
      NextName();
      const sys::Op Call = Async ? sys::Op::Pwrite : sys::Op::Write;
      sys::ArmFault({Call, 1, EINTR, 0, 2});
      sys::ArmFault({Call, 4, 0, 5000, 1});
      sys::ArmFault({Call, 6, EINTR, 0, 1});
      TCachedFileWriter W;
      W.Open(Name, Async);
      const TRaised Filled = Fill(W, Data, How, 5);
      const TRaised AtDone = Catch([&] { W.Done(); });
      sys::ClearFaults();
      EXPECT_FALSE(Filled.Any()) << Filled;
      EXPECT_FALSE(AtDone.Any()) << AtDone;
      EXPECT_TRUE(ReadWholeFile(Name) == Data) << "the file differs from what was written";
    }
  }
}

// Allocation failures while opening: the file is created, the allocation
// fails, and Open leaves nothing behind (a failed Open is never followed by
// Done).
TEST_P(WriterFault, AllocationFailureInOpenLeavesNothingBehind) {
  for (const bool Async : {false, true}) {
    // Async: the worker's block is the first allocation, the buffer's the second.
    for (const int32_t FailAt : Async ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0}) {
      SCOPED_TRACE(testing::Message() << (Async ? "async" : "sync") << ", allocation " << FailAt);
      NextName();
      TQuarantineAllocator Memory;
      Memory.FailAt = FailAt;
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
  for (const int Errno : {EMFILE, ENOSPC, EACCES, EROFS}) {
    SCOPED_TRACE(testing::Message() << "errno " << Errno);
    sys::ScopedFault Fault({sys::Op::Open, 1, Errno});
    TCachedFileWriter W;
    const TRaised Open = Catch([&] { W.Open(Name, true); });
    EXPECT_EQ(Open.Class, "EBrimsel");
    EXPECT_EQ(Open.Message, "Cannot create file:\r" + Name);
    EXPECT_EQ(W.Handle, INVALID_HANDLE_VALUE);
  }
}

BRIMSELS_ON_EVERY_BACKEND(WriterFault);

}  // namespace
