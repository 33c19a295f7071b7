// The file reader when the system refuses the file, fails a read or runs out
// of memory, through the fault seam and the page allocator (and on Windows in
// both ways a failed overlapped read comes back): the reader's own message or
// the last-OS-error exception with its cause, Done still possible and
// complete, no block released while a read may still land in it, and
// everything delivered before the failure correct.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "FaultCheck.h"
#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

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
  ASSERT_TRUE(std::filesystem::create_directory(Dir.File("folder")));
  using seam::TCause;
  struct TCase {
    const char* What;
    std::string FileName;
    bool Injected;  // false: the file itself refuses
    TCause Cause;   // of the injected refusal
  };
  const TCase Cases[] = {
      {"missing file", Dir.File("missing.txt"), false, TCause::IoError},
      {"missing directory", Dir.File("nowhere/in.txt"), false, TCause::IoError},
      {"directory", Dir.File("folder"), false, TCause::IoError},
      {"too many open files", Name, true, TCause::TooManyFiles},
      {"no memory in the system", Name, true, TCause::OutOfMemory},
      {"I/O error", Name, true, TCause::IoError},
  };
  for (const bool Async : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + C.What);
      TQuarantineAllocator Memory;
      TRaised Open;
      {
        sys::ScopedFault Fault(seam::Fail(seam::OpenCall(), 1, C.Cause, C.Injected ? 1 : 0));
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
  WriteWholeFile(Name, Pattern(5 * int64_t{BlockSize}));
  for (const bool Async : {false, true}) {
    for (const seam::TCause Cause : {seam::TCause::IoError, seam::TCause::OutOfMemory}) {
      for (const seam::TFailWhen When : seam::FailWhens(Async)) {
        for (int32_t FailedRead = 1; FailedRead <= 5; ++FailedRead) {
          SCOPED_TRACE(testing::Message() << (Async ? "async" : "sync") << ", " << seam::Info(Cause).Name << ", "
                                          << seam::WhenName(When) << ", read " << FailedRead);
          TQuarantineAllocator Memory;
          int64_t At = 0;
          TRaised Failure;
          TRaised AtDone;
          {
            sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), FailedRead, Cause, 1, When));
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
            if (HandleIsFile(R.Handle)) AtDone = Catch([&] { R.Done(); });
          }
          const DWORD Code = seam::Raised(Cause);
          EXPECT_EQ(Failure.Class, "EOSError") << Failure;
          EXPECT_EQ(Failure.Code, Code);
          EXPECT_EQ(Failure.Message, OSErrorText(Code));
          if (AtDone.Any()) {
            EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
          }
          EXPECT_EQ(At, int64_t{BlockSize} * (FailedRead - 1)) << "what came before the failed read";
          EXPECT_EQ(Memory.Live(), 0);
          EXPECT_TRUE(Memory.Intact()) << "a read landed in a released block";
        }
      }
    }
  }
}

// Done while the read-ahead is in flight, with and without a failure of that
// read: the read is over before any block goes.
TEST_P(ReaderFault, DoneDuringTheReadAheadReleasesOnlyAfterIt) {
  WriteWholeFile(Name, Pattern(3 * int64_t{BlockSize}));
  for (const bool Fails : {false, true}) {
    for (const seam::TFailWhen When : seam::FailWhens(true)) {
      if (!Fails && When == seam::TFailWhen::AtOnce) continue;
      SCOPED_TRACE(Fails ? seam::WhenName(When) : "no failure");
      TQuarantineAllocator Memory;
      TRaised AtDone;
      {
        TCachedFileReader R;
        R.Open(Name, true);  // the second block is being read now
        sys::ScopedFault Fault(seam::Fail(seam::ReadCall(true), 1, seam::TCause::IoError, Fails ? 1 : 0, When));
        R.Cursor += R.Remaining;
        R.Remaining = 0;
        if (Fails) {
          // The fault applies to the read the flush starts (the third block).
          const TRaised Flush = Catch([&] { R.Flush(); });
          EXPECT_FALSE(Flush.Any()) << Flush;
        }
        AtDone = Catch([&] { R.Done(); });
      }
      if (!Fails) {
        EXPECT_FALSE(AtDone.Any()) << AtDone;
      } else {
        EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
        EXPECT_EQ(AtDone.Code, seam::Raised(seam::TCause::IoError));
      }
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(Memory.Intact());
    }
  }
}

// Out of memory: in Open (the worker's block, the buffer's block), and when a
// flush must grow the lead for an unread run longer than it. Open then leaves
// nothing behind; a failed flush leaves the reader to Done.
TEST_P(ReaderFault, AllocationFailuresRaiseOutOfMemoryAndLeakNothing) {
  WriteWholeFile(Name, Pattern(3 * int64_t{BlockSize}));
  struct TCase {
    bool Async;
    int32_t FailNth;
    bool InOpen;
  };
  for (const TCase C : {TCase{false, 1, true}, TCase{true, 1, true}, TCase{true, 2, true}, TCase{false, 2, false},
                        TCase{true, 3, false}}) {
    SCOPED_TRACE(testing::Message() << (C.Async ? "async" : "sync") << ", allocation " << C.FailNth);
    TQuarantineAllocator Memory;
    Memory.FailNth = C.FailNth;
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
