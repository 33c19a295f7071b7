// The face's writer and its durability: its blocks go to the system's cache
// (no write-through), sync_and_close() flushes them, and a device that has
// nothing to flush (NUL, /dev/null, a console, a pipe) is no failure; the
// face's share modes as the handles carry them; a hidden or system file is
// truncated as any other. The library's own classes keep their flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

#ifdef _WIN32
const char* const kNullDevice = "NUL";
const sys::Op kFlushCall = sys::Op::FlushFileBuffers;
// How the system refuses to flush a device: Windows' own codes for NUL and a
// console, and wine's for NUL.
const sys::TFault kNoFlush[] = {{kFlushCall, 1, ERROR_INVALID_FUNCTION},
                                {kFlushCall, 1, ERROR_INVALID_HANDLE},
                                {kFlushCall, 1, ERROR_ACCESS_DENIED}};
#else
const char* const kNullDevice = "/dev/null";
const sys::Op kFlushCall = sys::Op::Fdatasync;
const sys::TFault kNoFlush[] = {{kFlushCall, 1, EINVAL}};  // what fdatasync says of a device or a pipe
#endif

// The flags and sharing a handle was opened with.
TCreateFileCall InfoOf(HANDLE Handle) {
  TCreateFileCall Info;
  EXPECT_TRUE(QueryHandleInfo(Handle, Info));
  return Info;
}

TEST(FaceDurability, WriterLeavesBlocksToTheCacheAndSharesReading) {
  TTempDir Dir;
  const std::string Name = Dir.File("out.txt");
  for (const mode Mode : {mode::async, mode::sync}) {
    writer W(Name, Mode);
    const TCreateFileCall Face = InfoOf(W.raw()->Handle);
    EXPECT_EQ(Face.FlagsAndAttributes & FILE_FLAG_WRITE_THROUGH, 0u);
    EXPECT_EQ(Face.ShareMode, static_cast<DWORD>(FILE_SHARE_READ));
    W.close();
  }
  TCachedFileWriter Raw;
  Raw.Open(Name, true);
  const TCreateFileCall Library = InfoOf(Raw.Handle);
  EXPECT_EQ(Library.FlagsAndAttributes & FILE_FLAG_WRITE_THROUGH, static_cast<DWORD>(FILE_FLAG_WRITE_THROUGH));
  EXPECT_EQ(Library.ShareMode, 0u);
  Raw.Done();
}

TEST(FaceDurability, ReaderSharesWritingAndDeletion) {
  TTempDir Dir;
  const std::string Name = Dir.File("in.txt");
  WriteWholeFile(Name, std::string(3 * 262144 + 5, 'r'));  // past one block: read by a worker
  for (const mode Mode : {mode::async, mode::sync}) {
    reader R(Name, Mode);
    EXPECT_EQ(InfoOf(R.raw()->Handle).ShareMode,
              static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  }
  TCachedFileReader Raw;
  Raw.Open(Name, true);
  EXPECT_EQ(InfoOf(Raw.Handle).ShareMode, static_cast<DWORD>(FILE_SHARE_READ));
  Raw.Done();
}

// A device takes the data and has nothing to flush: the durable close of it
// succeeds, in both modes, also where the system refuses the flush itself.
TEST(FaceDurability, DurableCloseOfADeviceIsNoFailure) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    {
      writer W(kNullDevice, Mode);
      W.write_line("into nothing");
      std::error_code Ec;
      W.sync_and_close(Ec);
      EXPECT_FALSE(Ec) << Ec.value() << " " << Ec.message();
    }
    for (const sys::TFault& Fault : kNoFlush) {
      writer W(kNullDevice, Mode);
      W.write_line("into nothing");
      sys::ScopedFault Refused(Fault);
      std::error_code Ec;
      W.sync_and_close(Ec);
      EXPECT_FALSE(Ec) << Ec.message();
    }
  }
}

// The same refusal on a disk file is a failure: its data may not be on the
// device.
TEST(FaceDurability, RefusedFlushOfADiskFileIsTheCloseFailure) {
  TTempDir Dir;
  for (const sys::TFault& Fault : kNoFlush) {
    writer W(Dir.File("disk.txt"));
    W.write_line("data");
    sys::ScopedFault Refused(Fault);
    std::error_code Ec;
    W.sync_and_close(Ec);
    EXPECT_TRUE(Ec) << "a disk file whose flush was refused was reported durable";
    EXPECT_FALSE(W.is_open());
  }
}

#ifdef _WIN32
// Windows refuses CREATE_ALWAYS on a hidden or system file unless the open
// asks for those attributes too (wine does not: the seam refuses the first
// open as Windows would). The file is emptied and keeps its attributes; a
// refusal of a plain file stays the failure it is.
TEST(FaceDurability, HiddenOrSystemFileIsTruncated) {
  TTempDir Dir;
  struct TCase {
    const char* What;
    DWORD Attributes;
    bool Works;
  };
  for (const TCase C : {TCase{"hidden", FILE_ATTRIBUTE_HIDDEN, true}, TCase{"system", FILE_ATTRIBUTE_SYSTEM, true},
                        TCase{"both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
                        TCase{"plain", 0, false}}) {
    SCOPED_TRACE(C.What);
    const std::string Name = Dir.File(std::string(C.What) + ".txt");
    WriteWholeFile(Name, "old contents\n");
    if (C.Attributes != 0) {
      ASSERT_TRUE(SetFileAttributesA(Name.c_str(), C.Attributes));
    }
    sys::ResetCallCounts();
    std::error_code Ec;
    {
      sys::ScopedFault Denied({sys::Op::CreateFile, 1, ERROR_ACCESS_DENIED});
      writer W(Name, Ec);
      if (W.is_open()) {
        W.write_line("new");
        W.close(Ec);
      }
    }
    if (!C.Works) {
      EXPECT_EQ(Ec, std::errc::permission_denied) << Ec.message();
      EXPECT_EQ(sys::CallCount(sys::Op::CreateFile), 1u) << "a plain file was asked again";
      EXPECT_EQ(ReadWholeFile(Name), "old contents\n");
      continue;
    }
    EXPECT_FALSE(Ec) << Ec.message();
    EXPECT_EQ(ReadWholeFile(Name), "new\n");
    EXPECT_EQ(LastCreateFileCall().FlagsAndAttributes & C.Attributes, C.Attributes);
    EXPECT_EQ(GetFileAttributesA(Name.c_str()) & C.Attributes, C.Attributes);
    SetFileAttributesA(Name.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}
#else
TEST(FaceDurability, HiddenOrSystemFileIsTruncated) {
  GTEST_SKIP() << "Linux files have no hidden or system attribute";
}
#endif

}  // namespace
