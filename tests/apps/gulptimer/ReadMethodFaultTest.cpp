// The read methods when the system fails them partway: the whole-file read
// coming back short or failing, and the library reader's walk failing in the
// middle of the file. Each raises, and leaves the file, its share and every
// block released.
#include "apps/gulptimer/ReadMethods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Brimsels/core/PageBlock.h>
#include "lib/core/SeamFaults.h"
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/FileHolders.h"
#include "support/QuarantineAllocator.h"
#include "support/Raised.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// Lines "1000\r\n" filling Size bytes, the tail a shorter number without
// its line end ("1" to "12345").
std::string Lines(int64_t Size) {
  std::string S;
  S.reserve(static_cast<size_t>(Size));
  while (static_cast<int64_t>(S.size()) + 6 <= Size) S += "1000\r\n";
  return S + std::string("12345").substr(0, static_cast<size_t>(Size) - S.size());
}

// The whole-file read must deliver the whole file: a read that comes back
// short or fails raises "Stream read error" instead of summing whatever the
// buffer held where the bytes did not arrive.
TEST(FastBufferingFault, ShortOrFailedReadOfTheWholeFileRaisesStreamReadError) {
  TTempDir Dir;
  const std::string Name = Dir.File("in.txt");
  const int64_t Size = 3 * BlockSize + 5;
  WriteWholeFile(Name, Lines(Size));
  struct TCase {
    const char* What;
    sys::TFault Fault;
  };
  const TCase Cases[] = {
      {"one byte short", seam::Shorten(seam::ReadCall(false), 1, 1)},
      {"half of it", seam::Shorten(seam::ReadCall(false), 1, Size / 2)},
      {"nothing read", seam::Shorten(seam::ReadCall(false), 1, Size)},
      {"failed", seam::Fail(seam::ReadCall(false), 1, seam::TCause::IoError)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TRaised Failure;
    {
      sys::ScopedFault Fault(C.Fault);
      Failure = Catch([&] { SumByFastBuffering(Name); });
    }
    EXPECT_EQ(Failure.Text(), "Exception: Stream read error");
    EXPECT_TRUE(NobodyHolds(Name)) << "the file is closed on the error path";
  }
  EXPECT_EQ(SumByFastBuffering(Name), 1000 * (Size / 6) + 12345);  // and read whole once let be
}

// A file that one 32-bit read cannot deliver into a buffer with its spare
// first byte (2 GiB - 1 bytes and more; sparse, so it costs nothing) is
// refused before anything is allocated or read.
TEST(FastBufferingFault, AFileTooLargeForOneReadRaisesStreamReadError) {
  TTempDir Dir;
  const std::string Name = Dir.File("huge.txt");
  for (const int64_t Size : {int64_t{2147483647}, int64_t{4294967296} + 7}) {
    SCOPED_TRACE(Size);
    WriteSparseFile(Name, Size);
    const uint64_t Reads = sys::CallCount(seam::ReadCall(false));
    EXPECT_EQ(Raised([&] { SumByFastBuffering(Name); }), "Exception: Stream read error");
    EXPECT_EQ(sys::CallCount(seam::ReadCall(false)), Reads);
    EXPECT_TRUE(NobodyHolds(Name));
  }
}

// A read of the library reader fails at block N: the method raises the
// failure and has still released the file with its share, the worker and
// both blocks (its Done runs on the error path too).
TEST(CachedFileReaderFault, FailedReadMidFileRaisesAndReleasesEverything) {
  TTempDir Dir;
  const std::string Name = Dir.File("in.txt");
  WriteWholeFile(Name, Lines(5 * BlockSize));
  for (const seam::TFailWhen When : seam::FailWhens(true)) {
    for (const int32_t FailedRead : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << seam::WhenName(When) << ", read " << FailedRead);
      TQuarantineAllocator Memory;
      TRaised Failure;
      {
        sys::ScopedFault Fault(seam::Fail(seam::ReadCall(true), FailedRead, seam::TCause::IoError, 1, When));
        Failure = Catch([&] { SumByCachedFileReader(Name); });
      }
      EXPECT_EQ(Failure.Class, "EOSError") << Failure;
      EXPECT_EQ(Failure.Code, seam::Raised(seam::TCause::IoError));
      EXPECT_EQ(Memory.Live(), 0) << "a block was not released";
      EXPECT_TRUE(Memory.Intact()) << "a read landed in a released block";
      EXPECT_TRUE(NobodyHolds(Name)) << "the file or its share is still held";
    }
  }
}

}  // namespace
