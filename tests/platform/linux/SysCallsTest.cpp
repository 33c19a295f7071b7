/*
 * Checks the seam that wraps the system calls: a test arms a fault for one operation, and the seam
 * then fails a chosen call or shortens its transfer. Faults are armed both against wrapped calls
 * such as sys::Fstat and sys::Read, and against sys::FilterTransfer alone, which decides a
 * transfer's fate without making it. Armed faults outlive the call they hit, so the fixture clears
 * them after each test.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <Brimsels/platform/linux/SysCalls.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class SysCalls : public ::testing::Test {
 protected:
  void TearDown() override { sys::ClearFaults(); }
};

TEST_F(SysCalls, FaultHitsTheNthCallAndTheTimesAfterIt) {
  struct stat St {};
  // The fields are operation, first call hit, errno, bytes to cut and number of calls hit: here
  // calls 2 and 3 fail with EBADF, and calls 1, 4 and 5 reach the kernel.
  sys::ArmFault({sys::Op::Fstat, 2, EBADF, 0, 2});
  int Results[5];
  int Errnos[5];
  for (int I = 0; I < 5; ++I) {
    errno = 0;
    Results[I] = sys::Fstat(0, &St);
    Errnos[I] = errno;
  }
  EXPECT_EQ(Results[0], 0);
  EXPECT_EQ(Results[1], -1);
  EXPECT_EQ(Errnos[1], EBADF);
  EXPECT_EQ(Results[2], -1);
  EXPECT_EQ(Results[3], 0);
  EXPECT_EQ(Results[4], 0);
}

TEST_F(SysCalls, ShortByMakesTheRealTransferSmaller) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, std::string(100, 'r'));
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  char Buf[100];
  sys::ArmFault({sys::Op::Read, 1, 0, 30});
  EXPECT_EQ(sys::Read(Fd, Buf, 100), 70);
  EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 70);  // the count reported is true
  // The call number counts from the arming, so the read above does not use it up. Cutting 500 from
  // a request of 30 stops at 0 instead of wrapping, and the file position stays at 70, which
  // leaves 30 bytes for the last read.
  sys::ArmFault({sys::Op::Read, 1, 0, 500});
  EXPECT_EQ(sys::Read(Fd, Buf, 30), 0);
  EXPECT_EQ(sys::Read(Fd, Buf, 100), 30);
  ::close(Fd);
}

TEST_F(SysCalls, FaultsOfOneOperationCountCallsIndependently) {
  sys::ArmFault({sys::Op::Pwrite, 1, 0, 10});
  sys::ArmFault({sys::Op::Pwrite, 2, ENOSPC});
  size_t Count = 100;
  int Err = 0;
  EXPECT_TRUE(sys::FilterTransfer(sys::Op::Pwrite, &Count, &Err));
  EXPECT_EQ(Count, 90u);
  Count = 100;
  EXPECT_FALSE(sys::FilterTransfer(sys::Op::Pwrite, &Count, &Err));
  EXPECT_EQ(Err, ENOSPC);
  // Both faults are spent by now, so the third call keeps its full count.
  Count = 100;
  EXPECT_TRUE(sys::FilterTransfer(sys::Op::Pwrite, &Count, &Err));
  EXPECT_EQ(Count, 100u);
  // Other operations are not touched.
  sys::ArmFault({sys::Op::Pread, 1, EIO});
  EXPECT_TRUE(sys::FilterTransfer(sys::Op::Pwrite, &Count, &Err));
  sys::ClearFaults();
  EXPECT_TRUE(sys::FilterTransfer(sys::Op::Pread, &Count, &Err));
}

TEST_F(SysCalls, CountsEveryCallFaultedOnesIncluded) {
  sys::ResetCallCounts();
  size_t Count = 1;
  int Err = 0;
  {
    sys::ScopedFault Fault({sys::Op::Pread, 1, EIO});
    sys::FilterTransfer(sys::Op::Pread, &Count, &Err);
  }
  sys::FilterTransfer(sys::Op::Pread, &Count, &Err);
  EXPECT_EQ(sys::CallCount(sys::Op::Pread), 2u);
  EXPECT_EQ(sys::CallCount(sys::Op::Pwrite), 0u);
  // Fadvise reports as posix_fadvise does: the error number itself.
  sys::ScopedFault Fault({sys::Op::Fadvise, 1, EINVAL});
  EXPECT_EQ(sys::Fadvise(0, 0, 0, 0), EINVAL);
}

}  // namespace
