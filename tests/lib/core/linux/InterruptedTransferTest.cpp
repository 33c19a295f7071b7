// Reads and writes that a signal interrupts (EINTR) are made again by the
// Linux back end, the interrupted ones and the continuation of a write cut
// short alike, in both modes and on both back ends. A Windows file call is
// never interrupted by a signal, so this is the Linux back end's own concern.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

#include "../FaultCheck.h"
#include "../FileTestData.h"
#include "../WriterFill.h"

using namespace Brimsels;

namespace {

class InterruptedTransfer : public TIoBackendTest {
 protected:
  TTempDir Dir;
  int32_t Files = 0;

  // A new name for each run, so that no run depends on how soon the file of
  // the run before is let go of.
  std::string NextName() { return Dir.File("file" + std::to_string(++Files) + ".bin"); }
};

// The file holds exactly the bytes given.
TEST_P(InterruptedTransfer, WritesAreRetried) {
  const std::string Data = Bytes(5 * int64_t{BlockSize} + 12345);
  for (const bool Async : {false, true}) {
    for (const TFill How : {TFill::Cursor, TFill::LongWrite}) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + FillName(How));
      const std::string Name = NextName();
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

// The content is delivered whole and in place, as without the interruption.
TEST_P(InterruptedTransfer, ReadsAreRetried) {
  const int64_t Size = 3 * int64_t{BlockSize} + 777;
  const std::string Name = NextName();
  WriteWholeFile(Name, Pattern(Size));
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    sys::ScopedFault Fault({Async ? sys::Op::Pread : sys::Op::Read, 2, EINTR, 0, 3});
    TCachedFileReader R;
    R.Open(Name, Async);
    int64_t At = 0;
    for (;;) {
      EXPECT_EQ(PatternBreak(R.Cursor, R.Remaining, At), -1) << "at " << At;
      At += R.Remaining;
      R.Cursor += R.Remaining;
      R.Remaining = 0;
      if (R.Finishing) break;
      R.Flush();
    }
    R.Done();
    EXPECT_EQ(At, Size);
  }
}

BRIMSELS_ON_EVERY_BACKEND(InterruptedTransfer);

}  // namespace
