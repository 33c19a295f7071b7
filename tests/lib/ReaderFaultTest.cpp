// The file reader when the system refuses the file, fails a read or runs out
// of memory, through the kernel seam and the page allocator: the reader's own
// message or the last-OS-error exception with its cause, Done still possible
// and complete, no block released while a read may still land in it, and
// everything delivered before the failure correct.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "lib/CachedFileReader.h"
#include "lib/CachedFileWriter.h"
#include "platform/testing/HandleInfo.h"
#include "platform/testing/FaultSeam.h"
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "FaultCheck.h"
#include "FileTestData.h"

namespace {

class ReaderFault : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("in.txt");
};

// Consumes everything held and checks it against the pattern from *At on.
void ConsumeAll(TCachedFileReader& R, int64_t* At) {
  const std::string Held(reinterpret_cast<const char*>(R.Cursor), static_cast<size_t>(R.Remaining));
  EXPECT_EQ(PatternBreak(Held, *At), -1) << "at " << *At;
  *At += R.Remaining;
  R.Cursor += R.Remaining;
  R.Remaining = 0;
}

// Every way the file can be refused gives the reader's own message with the
// name as passed, and leaves no handle behind.
TEST_P(ReaderFault, RefusedFileNamesItAsPassed) {
  WriteWholeFile(Name, Pattern(1000));
  ASSERT_EQ(mkdir(Dir.File("folder").c_str(), 0700), 0);
  struct TCase {
    const char* What;
    std::string FileName;
    int OpenErrno;  // injected into the open; 0: the file itself refuses
  };
  const TCase Cases[] = {
      {"missing file", Dir.File("missing.txt"), 0},
      {"missing directory", Dir.File("nowhere/in.txt"), 0},
      {"directory", Dir.File("folder"), 0},
      {"too many open files", Name, EMFILE},
      {"no memory in the kernel", Name, ENOMEM},
      {"I/O error", Name, EIO},
  };
  for (const bool Async : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + C.What);
      TQuarantineAllocator Memory;
      TRaised Open;
      {
        sys::ScopedFault Fault({sys::Op::Open, 1, C.OpenErrno, 0, C.OpenErrno != 0 ? 1 : 0});
        TCachedFileReader R;
        Open = Catch([&] { R.Open(C.FileName, Async); });
        EXPECT_EQ(R.Handle, INVALID_HANDLE_VALUE);
      }
      EXPECT_EQ(Open.Class, "EBrimsel");
      EXPECT_EQ(Open.Message, "Cannot read file:\r" + C.FileName);
      EXPECT_EQ(Memory.Live(), 0);
    }
  }
}

// A file that a writer holds (it shares nothing) cannot be read; once the
// writer is done it can.
TEST_P(ReaderFault, FileHeldByAWriterIsRefusedUntilItIsClosed) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    const std::string Name = Dir.File(Async ? "async.txt" : "sync.txt");
    TCachedFileWriter W;
    W.Open(Name, true);
    W.Write(Pattern(100).data(), 100);
    TCachedFileReader R;
    const TRaised Open = Catch([&] { R.Open(Name, Async); });
    EXPECT_EQ(Open.Class, "EBrimsel");
    EXPECT_EQ(Open.Message, "Cannot read file:\r" + Name);
    W.Done();
    R.Open(Name, Async);
    EXPECT_EQ(R.Remaining, 100);
    R.Done();
  }
}

// A read fails at block N of five: the blocks before it arrive whole, the
// failure is the last-OS-error exception with its cause, and Done, which
// completes the read-ahead, releases everything after that read is over.
TEST_P(ReaderFault, FailedReadIsRaisedAfterTheBlocksBeforeIt) {
  WriteWholeFile(Name, Pattern(5 * int64_t{kBlock}));
  struct TCase {
    int Errno;
    DWORD Code;
  };
  for (const bool Async : {false, true}) {
    for (const TCase C : {TCase{EIO, ERROR_IO_DEVICE}, TCase{ENOMEM, ERROR_NOT_ENOUGH_MEMORY}}) {
      for (int32_t FailedRead = 1; FailedRead <= 5; ++FailedRead) {
        SCOPED_TRACE(testing::Message() << (Async ? "async" : "sync") << ", errno " << C.Errno << ", read "
                                        << FailedRead);
        TQuarantineAllocator Memory;
        int64_t At = 0;
        TRaised Failure;
        TRaised AtDone;
        {
          sys::ScopedFault Fault({Async ? sys::Op::Pread : sys::Op::Read, FailedRead, C.Errno});
          TCachedFileReader R;
          Failure = Catch([&] {
            R.Open(Name, Async);
            for (;;) {
              ConsumeAll(R, &At);
              if (R.Finishing) break;
              R.Flush();
            }
          });
          // A failed Open is not followed by Done; it has released everything.
          if (R.Handle >= 0) AtDone = Catch([&] { R.Done(); });
        }
        EXPECT_EQ(Failure.Class, "EOSError") << Failure;
        EXPECT_EQ(Failure.Code, C.Code);
        EXPECT_EQ(Failure.Message, OSErrorText(C.Code));
        if (AtDone.Any()) {
          EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
        }
        EXPECT_EQ(At, int64_t{kBlock} * (FailedRead - 1)) << "what came before the failed read";
        EXPECT_EQ(Memory.Live(), 0);
        EXPECT_TRUE(Memory.Intact()) << "a read landed in a released block";
      }
    }
  }
}

// Done while the read-ahead is in flight, with and without a failure of that
// read: the read is over before any block goes.
TEST_P(ReaderFault, DoneDuringTheReadAheadReleasesOnlyAfterIt) {
  WriteWholeFile(Name, Pattern(3 * int64_t{kBlock}));
  for (const int Errno : {0, EIO}) {
    SCOPED_TRACE(testing::Message() << "errno " << Errno);
    TQuarantineAllocator Memory;
    TRaised AtDone;
    {
      TCachedFileReader R;
      R.Open(Name, true);  // the second block is being read now
      sys::ScopedFault Fault({sys::Op::Pread, 1, Errno, 0, Errno != 0 ? 1 : 0});
      R.Cursor += R.Remaining;
      R.Remaining = 0;
      if (Errno != 0) {
        // The fault applies to the read the flush starts (the third block).
        const TRaised Flush = Catch([&] { R.Flush(); });
        EXPECT_FALSE(Flush.Any()) << Flush;
      }
      AtDone = Catch([&] { R.Done(); });
    }
    if (Errno == 0) {
      EXPECT_FALSE(AtDone.Any()) << AtDone;
    } else {
      EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
      EXPECT_EQ(AtDone.Code, ERROR_IO_DEVICE);
    }
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_TRUE(Memory.Intact());
  }
}

// Reads interrupted by signals are made again: the content is delivered whole,
// as without the interruption.
TEST_P(ReaderFault, InterruptedReadsAreRetried) {
  const int64_t Size = 3 * int64_t{kBlock} + 777;
  WriteWholeFile(Name, Pattern(Size));
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    sys::ScopedFault Fault({Async ? sys::Op::Pread : sys::Op::Read, 2, EINTR, 0, 3});
    TCachedFileReader R;
    R.Open(Name, Async);
    int64_t At = 0;
    for (;;) {
      ConsumeAll(R, &At);
      if (R.Finishing) break;
      R.Flush();
    }
    R.Done();
    EXPECT_EQ(At, Size);
  }
}

// Out of memory: in Open (the worker's block, the buffer's block), and when a
// flush must grow the lead for an unread run longer than it. Open then leaves
// nothing behind; a failed flush leaves the reader to Done.
TEST_P(ReaderFault, AllocationFailuresRaiseOutOfMemoryAndLeakNothing) {
  WriteWholeFile(Name, Pattern(3 * int64_t{kBlock}));
  struct TCase {
    bool Async;
    int32_t FailAt;
    bool InOpen;
  };
  for (const TCase C : {TCase{false, 0, true}, TCase{true, 0, true}, TCase{true, 1, true}, TCase{false, 1, false},
                        TCase{true, 2, false}}) {
    SCOPED_TRACE(testing::Message() << (C.Async ? "async" : "sync") << ", allocation " << C.FailAt);
    TQuarantineAllocator Memory;
    Memory.FailAt = C.FailAt;
    TCachedFileReader R;
    const TRaised Open = Catch([&] { R.Open(Name, C.Async); });
    if (C.InOpen) {
      EXPECT_EQ(Open.Class, "EOutOfMemory") << Open;
      EXPECT_EQ(Open.Message, "Out of memory");
      EXPECT_EQ(R.Handle, INVALID_HANDLE_VALUE);
      TCreateFileCall Info;
      EXPECT_FALSE(QueryHandleInfo(LastCreateFileCall().Result, Info)) << "a failed Open left the file open";
    } else {
      ASSERT_FALSE(Open.Any()) << Open;
      // Nothing consumed: the whole block must be carried, beyond the lead.
      const TRaised Flush = Catch([&] { R.Flush(); });
      EXPECT_EQ(Flush.Class, "EOutOfMemory") << Flush;
      EXPECT_FALSE(Catch([&] { R.Done(); }).Any());
    }
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_TRUE(Memory.Intact());
  }
}

BRIMSELS_ON_EVERY_BACKEND(ReaderFault);

}  // namespace
