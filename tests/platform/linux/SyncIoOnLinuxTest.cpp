// The Linux back end's synchronous transfers: write(2) and read(2) may come
// back short or with EINTR, which WriteFile and ReadFile hide; a real full
// device; and the answers it gives where wine's differ from Windows' own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class SyncIoOnLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    Name = Dir.File("f");
    H = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_FLAG_SEQUENTIAL_SCAN, 0);
    ASSERT_TRUE(HandleIsFile(H));
  }
  void TearDown() override {
    sys::ClearFaults();
    CloseHandle(H);
  }
  TTempDir Dir;
  std::string Name;
  HANDLE H = INVALID_HANDLE_VALUE;
};

TEST_F(SyncIoOnLinux, ShortWriteIsContinuedAndEintrRetried) {
  const std::string Data(100000, 'w');
  sys::ArmFault({sys::Op::Write, 1, 0, 60000});
  sys::ArmFault({sys::Op::Write, 2, EINTR});
  DWORD Count = 0;
  EXPECT_TRUE(WriteFile(H, Data.data(), 100000, &Count, nullptr));
  EXPECT_EQ(Count, 100000u);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);

  SetFilePointer(H, 0, nullptr, FILE_BEGIN);
  std::string Buf(100000, '\0');
  sys::ArmFault({sys::Op::Read, 1, EINTR, 0, 2});
  EXPECT_TRUE(ReadFile(H, Buf.data(), 100000, &Count, nullptr));
  EXPECT_EQ(Count, 100000u);
}

TEST_F(SyncIoOnLinux, ShortWriteEndsWithItsCauseAndTheTrueCount) {
  const std::string Data(100000, 'w');
  sys::ArmFault({sys::Op::Write, 1, 0, 30000});
  sys::ArmFault({sys::Op::Write, 2, ENOSPC});
  DWORD Count = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(H, Data.data(), 100000, &Count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Count, 70000u);
  EXPECT_TRUE(ReadWholeFile(Name) == Data.substr(0, 70000));
}

TEST(SyncIoDevice, FullDeviceFailsWithDiskFull) {
  const HANDLE W = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, 0);
  ASSERT_TRUE(HandleIsFile(W));
  DWORD Count = 7;
  EXPECT_FALSE(WriteFile(W, "x", 1, &Count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Count, 0u);
  CloseHandle(W);
}

// As Windows documents it: without a high half, a position that does not fit
// in 32 bits fails. (wine gives the low half and moves the pointer there,
// so this case is not asked of the Windows build.)
TEST_F(SyncIoOnLinux, PositionThatNeedsTheHighHalfFailsWithoutOne) {
  ASSERT_EQ(ftruncate(H, (int64_t{5} << 32) + 123), 0);
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(H, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);  // Windows: ERROR_NEGATIVE_SEEK
}

// INVALID_HANDLE_VALUE names no object here. (On Windows it is the process's
// own pseudo handle, which CloseHandle accepts.)
TEST(SyncIoHandle, InvalidHandleValueCannotBeClosed) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
