// After Done the file objects hold no file: their handle reads as none, so a
// later Done, or a caller testing the handle, cannot reach a descriptor or
// handle value that the system has given to some other file meanwhile; the
// system's own count of the process's handles is back where it was, the
// worker's event included; and a close that fails is raised, since it may
// mean lost data.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/HandleCount.h"
#include "support/IoBackendTest.h"
#include "support/Raised.h"
#include "support/TempDir.h"

#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

namespace {

class DoneLeavesNoFile : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("f.txt");
};

TEST_P(DoneLeavesNoFile, ReaderAndWriterForgetTheirHandle) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Write("12\r\n", 4);
    W.Done();
    EXPECT_FALSE(HandleIsFile(W.Handle));
    EXPECT_TRUE(W.FileName.empty());

    TCachedFileReader R;
    R.Open(Name, Async);
    EXPECT_EQ(R.Remaining, 4);
    R.Done();
    EXPECT_FALSE(HandleIsFile(R.Handle));
    EXPECT_TRUE(R.FileName.empty());
  }
}

// Every way through Open and Done, counted by the system: a writer with a
// block in flight at Done, a reader with its read-ahead in flight, a reader
// stopped right after Open, and Opens that fail before or after the handle
// exists.
TEST_P(DoneLeavesNoFile, TheSystemCountsNoHandleLeftAfterDone) {
  const std::string Long = Pattern(2 * BlockSize + 100);
  const std::string Source = Dir.File("long.txt");
  WriteWholeFile(Source, Long);
  const struct {
    const char* Name;
    std::function<void(bool Async)> Run;
  } Cases[] = {
      {"writer of two blocks and a part",
       [&](bool Async) {
         TCachedFileWriter W;
         W.Open(Name, Async);
         W.Write(Long.data(), static_cast<int32_t>(Long.size()));
         W.Done();
       }},
      {"reader through to the end",
       [&](bool Async) {
         TCachedFileReader R;
         R.Open(Source, Async);
         while (!R.Finishing) {
           R.Remaining = 0;
           R.Flush();
         }
         R.Done();
       }},
      {"reader stopped after Open",
       [&](bool Async) {
         TCachedFileReader R;
         R.Open(Source, Async);
         R.Done();
       }},
      {"reader of a missing file",
       [&](bool Async) {
         TCachedFileReader R;
         EXPECT_TRUE(Catch([&] { R.Open(Dir.File("missing.txt"), Async); }).Any());
       }},
      {"reader whose first read fails",
       [&](bool Async) {
         sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), 1, seam::TCause::IoError));
         TCachedFileReader R;
         EXPECT_EQ(Catch([&] { R.Open(Source, Async); }).Class, "EOSError");
       }},
  };
  for (const bool Async : {false, true}) {
    // A first round makes whatever the process keeps for good once it has
    // been needed (the thread's ring; what wine opens on a first failure).
    for (const auto& C : Cases) C.Run(Async);
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + C.Name);
      const int64_t Before = OpenHandleCount();
      ASSERT_GT(Before, 0) << "the system gives no count";
      C.Run(Async);
      EXPECT_EQ(OpenHandleCount(), Before);
    }
  }
}

// The close itself fails: Done raises it with the system's code, after the
// data went out, and the object holds no handle.
TEST_P(DoneLeavesNoFile, AFailedCloseInTheWritersDoneIsRaised) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Write("12\r\n", 4);
    const HANDLE Handle = W.Handle;
    TRaised AtDone;
    {
      sys::ScopedFault Fault(seam::Fail(seam::CloseCall(), seam::FileCloseInDone(Async), seam::TCause::IoError));
      AtDone = Catch([&] { W.Done(); });
    }
    EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
    EXPECT_EQ(AtDone.Code, seam::Raised(seam::TCause::IoError));
    EXPECT_FALSE(HandleIsFile(W.Handle));
    EXPECT_TRUE(W.FileName.empty());
    // The seam refused the close without making it.
    CloseHandle(Handle);
    EXPECT_EQ(ReadWholeFile(Name), "12\r\n");
  }
}

// The last write fails (the disk is full) and then the close fails too: Done
// raises the first failure, the cause, and still closes and releases.
TEST_P(DoneLeavesNoFile, AFailedLastWriteIsRaisedOverAFailedClose) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Write("12\r\n", 4);
    const HANDLE Handle = W.Handle;
    TRaised AtDone;
    {
      sys::ScopedFault Write(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 4));
      sys::ScopedFault Close(seam::Fail(seam::CloseCall(), seam::FileCloseInDone(Async), seam::TCause::IoError));
      AtDone = Catch([&] { W.Done(); });
    }
    EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
    EXPECT_EQ(AtDone.Code, seam::Raised(seam::TCause::DiskFull));
    EXPECT_FALSE(HandleIsFile(W.Handle));
    CloseHandle(Handle);
  }
}

BRIMSELS_ON_EVERY_BACKEND(DoneLeavesNoFile);

}  // namespace
