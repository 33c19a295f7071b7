// sync() writes a disk file through to the device, where flush() does not;
// a device (NUL, /dev/null) or a pipe has nothing to write through, and there
// sync() is a flush.
#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace Brimsels;

namespace {

#ifdef _WIN32
const sys::Op kFlushCall = sys::Op::FlushFileBuffers;
const char* const kNullDevice = "NUL";
#else
const sys::Op kFlushCall = sys::Op::Fdatasync;
const char* const kNullDevice = "/dev/null";
#endif

TEST(StreamSyncTest, SyncWritesThroughAndFlushDoesNot) {
  TTempDir Dir;
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File(Mode == mode::async ? "async.txt" : "sync.txt");
    writer W(Name, Mode);
    W.write_line("first");
    {
      // A flush never meets a failing write-through.
      sys::ScopedFault Fault(seam::Fail(kFlushCall, 1, seam::TCause::IoError));
      W.flush();
    }
    EXPECT_EQ(ReadWholeFile(Name), "first\n");
    W.write_line("second");
    sys::ScopedFault Fault(seam::Fail(kFlushCall, 1, seam::TCause::IoError));
    try {
      W.sync();
      ADD_FAILURE() << "sync() asked for no write-through";
    } catch (const file_error& E) {
      EXPECT_EQ(E.code().value(), static_cast<int>(Want));
      EXPECT_EQ(E.code(), std::errc::io_error);
    }
    std::error_code Ec;
    W.close(Ec);
    EXPECT_EQ(Ec, std::errc::io_error);
  }
}

TEST(StreamSyncTest, SyncOfADeviceIsAFlush) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    writer W(kNullDevice, Mode);
    W.write_line("nowhere");
    W.sync();  // the system would refuse the device's write-through
    W.write_line("still nowhere");
    W.sync();
    W.close();
  }
}

TEST(StreamSyncTest, SyncOfAPipeIsAFlush) {
#ifdef _WIN32
  GTEST_SKIP() << "FlushFileBuffers of a Windows pipe waits until its reader has read everything, so a pipe "
                  "the test reads itself afterwards cannot show that sync() asks none";
#else
  int Fds[2];
  ASSERT_EQ(pipe(Fds), 0);
  {
    writer W{native_file(Fds[1])};
    W.write_line("through the pipe");
    W.sync();  // Linux refuses fdatasync of a pipe: none is asked for
    W.write_line("and on");
    W.sync_and_close();
  }
  ASSERT_EQ(close(Fds[1]), 0);  // the caller's, still open
  std::string Got;
  char Buf[256];
  for (ssize_t N; (N = read(Fds[0], Buf, sizeof Buf)) > 0;) Got.append(Buf, static_cast<size_t>(N));
  close(Fds[0]);
  EXPECT_EQ(Got, "through the pipe\nand on\n");
#endif
}

}  // namespace
