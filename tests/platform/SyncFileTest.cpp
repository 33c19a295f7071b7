#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/testing/FaultSeam.h"
#include "platform/Win32.h"
#include "support/TempDir.h"

namespace {

class SyncFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Name = Dir.File("f");
    H = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_FLAG_SEQUENTIAL_SCAN, 0);
    ASSERT_GE(H, 0);
  }
  void TearDown() override {
    sys::ClearFaults();
    CloseHandle(H);
  }
  TTempDir Dir;
  std::string Name;
  HANDLE H = INVALID_HANDLE_VALUE;
};

TEST_F(SyncFile, WritesAndReadsMoveTheFilePointer) {
  DWORD Count = 0;
  ASSERT_TRUE(WriteFile(H, "abcdef", 6, &Count, nullptr));
  EXPECT_EQ(Count, 6u);
  ASSERT_TRUE(WriteFile(H, "gh", 2, &Count, nullptr));
  EXPECT_EQ(SetFilePointer(H, 2, nullptr, FILE_BEGIN), 2u);
  char Buf[16] = {};
  ASSERT_TRUE(ReadFile(H, Buf, sizeof Buf, &Count, nullptr));
  EXPECT_EQ(std::string(Buf, Count), "cdefgh");
  ASSERT_TRUE(ReadFile(H, Buf, sizeof Buf, &Count, nullptr));  // at the end: success, 0 bytes
  EXPECT_EQ(Count, 0u);
  EXPECT_TRUE(ReadWholeFile(Name) == "abcdefgh");
}

TEST_F(SyncFile, ShortWriteIsContinuedAndEintrRetried) {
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

TEST_F(SyncFile, ShortWriteEndsWithItsCauseAndTheTrueCount) {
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

TEST_F(SyncFile, FailedReadReportsItsCode) {
  char Buf[8];
  DWORD Count = 99;
  sys::ScopedFault Fault({sys::Op::Read, 1, EIO});
  EXPECT_FALSE(ReadFile(H, Buf, sizeof Buf, &Count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
  EXPECT_EQ(Count, 0u);
}

TEST(SyncFileDevice, FullDeviceFailsWithDiskFull) {
  const HANDLE W = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, 0);
  ASSERT_GE(W, 0);
  DWORD Count = 7;
  EXPECT_FALSE(WriteFile(W, "x", 1, &Count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Count, 0u);
  CloseHandle(W);
}

TEST_F(SyncFile, SizesAndPositionsBeyond4GiB) {
  const int64_t Size = (int64_t{5} << 32) + 123;
  ASSERT_EQ(ftruncate(H, Size), 0);
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(H, &High), 123u);
  EXPECT_EQ(High, 5u);

  LONG MoveHigh = -1;  // -1 in both halves: one byte back from the end
  EXPECT_EQ(SetFilePointer(H, -1, &MoveHigh, FILE_END), 122u);
  EXPECT_EQ(MoveHigh, 5);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  MoveHigh = 0;
  EXPECT_EQ(SetFilePointer(H, -1, &MoveHigh, FILE_BEGIN), 0xFFFFFFFFu);  // a real position
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  // Positions a single 32-bit result cannot carry, and positions before the start.
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(H, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SyncFileHandle, ClosedHandleIsInvalid) {
  const HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_GE(Event, 0);
  EXPECT_TRUE(CloseHandle(Event));
  EXPECT_FALSE(CloseHandle(Event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(Event, &High), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
