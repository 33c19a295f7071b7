// The face after a request the system refused at once (see
// tests/lib/core/win32/RefusalTeardownTest.cpp for the library's own): a full
// device under the writer, the end of a file of whole blocks under lines().
// Each is over at once: no cancel asked, no block and no handle left.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <system_error>

#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/stream/Stream.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/HandleCount.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class FaceRefusalTeardown : public testing::Test {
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
    EXPECT_EQ(OpenHandleCount(), FHandles) << "a handle (the file's or the event's) was left open";
  }

  TTempDir Dir;
  int64_t FHandles = 0;
};

// One line of 64 bytes: a block holds 4096 of them exactly.
const std::string kLine = std::string(63, 'x') + "\n";

TEST_F(FaceRefusalTeardown, FullDeviceUnderTheWriter) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File(Mode == mode::async ? "full-async.txt" : "full-sync.txt");
    Begin();
    TQuarantineAllocator Memory;
    std::error_code Ec;
    {
      writer W(Name, Ec, Mode);
      ASSERT_FALSE(Ec) << Ec.message();
      sys::ScopedFault Full({sys::Op::WriteFile, 1, ERROR_DISK_FULL, 0, 1000, true});
      for (int I = 0; I < 3 * 4096 + 10; ++I) W.write(kLine);
      W.close(Ec);
    }
    EXPECT_EQ(Ec, std::errc::no_space_on_device) << Ec.message();
    ExpectNothingLeft(Memory);
  }
}

// 1, 2 and 3 blocks in both modes; asynchronously with the end answered by
// its wait (wine's way) and refused at once (Windows' other way).
TEST_F(FaceRefusalTeardown, LinesToTheEndOfAFileOfWholeBlocks) {
  struct TWay {
    const char* What;
    mode Mode;
    bool AtOnce;
  };
  for (const int32_t Blocks : {1, 2, 3}) {
    const std::string Name = Dir.File("blocks" + std::to_string(Blocks) + ".txt");
    {
      writer W(Name);
      for (int I = 0; I < Blocks * 4096; ++I) W.write(kLine);
      W.close();
    }
    for (const TWay Way : {TWay{"sync", mode::sync, false}, TWay{"async, the end from the wait", mode::async, false},
                           TWay{"async, the end refused at once", mode::async, true}}) {
      SCOPED_TRACE(testing::Message() << Blocks << " blocks, " << Way.What);
      Begin();
      TQuarantineAllocator Memory;
      int64_t Count = 0;
      std::error_code Ec;
      {
        sys::CompleteOverlappedAtOnce(Way.AtOnce);
        line_range Lines(reader(Name, Ec, Way.Mode), line_end::lf);
        ASSERT_FALSE(Ec) << Ec.message();
        for (const std::string_view L : Lines) Count += L.size() == 63 ? 1 : 1000000;
        Ec = Lines.error();
        sys::CompleteOverlappedAtOnce(false);
      }
      EXPECT_FALSE(Ec) << Ec.message();
      EXPECT_EQ(Count, Blocks * 4096);
      ExpectNothingLeft(Memory);
    }
  }
}

}  // namespace
