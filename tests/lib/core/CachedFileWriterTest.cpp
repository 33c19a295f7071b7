// The file writer on real files, synchronous and asynchronous, on both back
// ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/SystemText.h"

#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

namespace {

class CachedFileWriterTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("out.txt");
};

const char* ModeName(bool Async) { return Async ? "async" : "sync"; }

TEST_P(CachedFileWriterTest, OpenCreatesTheFileWithTheFlagsOfItsMode) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileWriter W;
    W.Open(Name, Async);
    TCreateFileCall Info;
    ASSERT_TRUE(QueryHandleInfo(W.Handle, Info));
    EXPECT_EQ(Info.FileName, Name);
    EXPECT_EQ(Info.DesiredAccess, GENERIC_WRITE);
    EXPECT_EQ(Info.ShareMode, 0u);
    EXPECT_EQ(Info.CreationDisposition, CREATE_ALWAYS);
    EXPECT_EQ(Info.FlagsAndAttributes, Async ? 0xC8000000u : 0x88000000u);
    EXPECT_EQ(W.FileName, Name);
    EXPECT_EQ(W.Kind, bkWriter);
    EXPECT_EQ(W.Cursor, W.Block.Data);
    EXPECT_EQ(W.Remaining, 262144);  // 64 pages of 4096 bytes
    if (Async) {
      auto* Worker = dynamic_cast<TWinFileBufferFThread*>(W.Worker);
      ASSERT_NE(Worker, nullptr);
      EXPECT_TRUE(Worker->Owned);
      EXPECT_EQ(Worker->Handle, W.Handle);
      EXPECT_EQ(Worker->SectorSize, 0);
      EXPECT_EQ(Worker->Block.Size, 262144);
    } else {
      EXPECT_EQ(W.Worker, nullptr);
    }
    const HANDLE Handle = W.Handle;
    W.Done();
    EXPECT_FALSE(QueryHandleInfo(Handle, Info)) << "Done left the file open";
    EXPECT_TRUE(W.FileName.empty());
  }
}

TEST_P(CachedFileWriterTest, OpenThenDoneLeavesAnEmptyFile) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    WriteWholeFile(Name, "an older and longer content");
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Done();
    EXPECT_EQ(ReadWholeFile(Name), "");
  }
}

// The block goes on as soon as it is full; Done's final flush has nothing
// left to write (in asynchronous mode that block is still in flight then).
TEST_P(CachedFileWriterTest, ExactlyOneBlockThroughWrite) {
  const std::string Data = Pattern(BlockSize);
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Write(Data.data(), BlockSize);
    W.Done();
    EXPECT_EQ(ReadWholeFile(Name), Data);
  }
}

// The benchmark's size, stored through the cursor in runs of 7 bytes, so
// that every block ends in an overflow that is carried into the next one:
// 410 full blocks and a last write of 166,960 bytes.
TEST_P(CachedFileWriterTest, BenchmarkFileThroughTheCursor) {
  constexpr int64_t kFileSize = 107646000;
  constexpr int32_t kRun = 7;
  static_assert(kFileSize % kRun == 0 && BlockSize % kRun != 0);
  const std::string Source = Pattern(kPatternPeriod + kRun);
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileWriter W;
    W.Open(Name, Async);
    const sys::Op WriteCall = seam::WriteCall(Async);
    const uint64_t WritesBefore = sys::CallCount(WriteCall);
    for (int64_t At = 0; At < kFileSize; At += kRun) {
      std::memcpy(W.Cursor, Source.data() + At % kPatternPeriod, kRun);
      W.Cursor += kRun;
      W.Remaining -= kRun;
      if (W.Remaining <= 0) W.Flush();
    }
    EXPECT_EQ(W.FlushCount, 410);
    EXPECT_EQ(W.Remaining, BlockSize - 166960);
    W.Done();
    EXPECT_EQ(sys::CallCount(WriteCall) - WritesBefore, 411u);
    const std::string Content = ReadWholeFile(Name);
    EXPECT_EQ(Content.size(), static_cast<size_t>(kFileSize));
    EXPECT_EQ(PatternBreak(Content), -1);
  }
}

// The first handle shares nothing, so a second writer cannot create the file
// while it is open; the first one goes on unharmed.
TEST_P(CachedFileWriterTest, SecondOpenOfAnOpenNameFails) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileWriter First;
    First.Open(Name, Async);
    TCachedFileWriter Second;
    try {
      Second.Open(Name, Async);
      Second.Done();
      ADD_FAILURE() << "a second writer opened the file";
    } catch (const EBrimsel& E) {
      EXPECT_EQ(E.Message(), "Cannot create file:\r" + Name);
    }
    EXPECT_FALSE(HandleIsFile(Second.Handle));
    First.Write("abc", 3);
    First.Done();
    EXPECT_EQ(ReadWholeFile(Name), "abc");
  }
}

// The message holds the name as it was passed, not expanded.
TEST_P(CachedFileWriterTest, NameInAMissingDirectoryFails) {
  for (const std::string& Bad : {Dir.File("missing/out.txt"), std::string("no-such-dir-h4/out.txt")}) {
    SCOPED_TRACE(Bad);
    TCachedFileWriter W;
    try {
      W.Open(Bad, true);
      W.Done();
      ADD_FAILURE() << "a file was created in a missing directory";
    } catch (const EBrimsel& E) {
      EXPECT_EQ(E.Message(), "Cannot create file:\r" + Bad);
    }
    EXPECT_EQ(W.Handle, INVALID_HANDLE_VALUE);
  }
}

// A full disk is reported as such: by the flush itself in synchronous mode,
// by the flush that waits for the write (or by Done) in asynchronous mode.
// Done still closes the file.
TEST_P(CachedFileWriterTest, FullDiskRaisesAnOSErrorThatSaysSo) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileWriter W;
    W.Open(Name, Async);
    const HANDLE Handle = W.Handle;
    int Raised = 0;
    const auto Check = [&](const EOSError& E) {
      ++Raised;
      EXPECT_EQ(E.ErrorCode, ERROR_DISK_FULL);
      EXPECT_NE(E.Message().find(SystemText(ERROR_DISK_FULL)), std::string::npos) << E.Message();
    };
    {
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull));
      try {
        for (int Pass = 0; Pass < 2; ++Pass) {
          std::memset(W.Cursor, 'x', static_cast<size_t>(W.Remaining));
          W.Cursor += W.Remaining;
          W.Remaining = 0;
          W.Flush();
        }
      } catch (const EOSError& E) {
        Check(E);
      }
    }
    try {
      W.Done();
    } catch (const EOSError& E) {
      Check(E);
    }
    EXPECT_GE(Raised, 1) << "the full disk went unreported";
    TCreateFileCall Info;
    EXPECT_FALSE(QueryHandleInfo(Handle, Info)) << "Done left the file open";
    EXPECT_TRUE(W.FileName.empty());
  }
}

BRIMSELS_ON_EVERY_BACKEND(CachedFileWriterTest);

}  // namespace
