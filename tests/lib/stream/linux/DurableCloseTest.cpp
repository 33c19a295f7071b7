// A close that syncs to the device reports a failed sync, as a failed write
// is reported, and still closes the file.
#include <gtest/gtest.h>

#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

TEST(StreamDurableCloseTest, AFailedSyncIsTheCloseFailure) {
  TTempDir Dir;
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const Brimsels::mode Mode : {Brimsels::mode::async, Brimsels::mode::sync}) {
    {
      Brimsels::writer W(Dir.File("sync.txt"), Mode);
      W.write_line("data");
      sys::ScopedFault Fault(seam::Fail(sys::Op::Fdatasync, 1, seam::TCause::IoError));
      try {
        W.sync_and_close();
        ADD_FAILURE() << "the failed sync went unreported";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), static_cast<int>(Want));
        EXPECT_EQ(E.code(), std::errc::io_error);
        EXPECT_EQ(E.operation(), "close");
      }
      EXPECT_FALSE(W.is_open());
    }
    // A plain close makes no sync: the same fault is never met.
    Brimsels::writer W(Dir.File("plain.txt"), Mode);
    W.write_line("data");
    sys::ScopedFault Fault(seam::Fail(sys::Op::Fdatasync, 1, seam::TCause::IoError));
    W.close();
  }
}

}  // namespace
