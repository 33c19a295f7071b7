// Synchronous ReadFile, WriteFile, SetFilePointer and GetFileSize as both back
// ends answer them. The Linux back end's continued short writes, EINTR and a
// real full device are tested in linux/SyncIoOnLinuxTest.cpp.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class SyncFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Name = Dir.File("f");
    // Shared for reading, so that the test can read the file back while it is open.
    H = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_FLAG_SEQUENTIAL_SCAN, 0);
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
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

// A transfer the system refuses moves nothing and reports its code. The seam
// refuses it: write(2) or read(2) with an errno value on Linux, WriteFile or
// ReadFile with the Win32 code on Windows; under wine there is no small disk
// to fill, so the seam's ERROR_DISK_FULL stands for a full one.
TEST_F(SyncFile, RefusedTransferMovesNothingAndReportsItsCode) {
  struct TCase {
    const char* Name;
    bool IsWrite;
    int Errno;
    DWORD Code;
  };
  const TCase Cases[] = {
      {"DiskFull", true, ENOSPC, ERROR_DISK_FULL},
      {"WriteDeviceError", true, EIO, ERROR_IO_DEVICE},
      {"ReadDeviceError", false, EIO, ERROR_IO_DEVICE},
  };
  DWORD Count = 0;
  ASSERT_TRUE(WriteFile(H, "abcd", 4, &Count, nullptr));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(SetFilePointer(H, 2, nullptr, FILE_BEGIN), 2u);
#ifdef _WIN32
    sys::ScopedFault Fault({C.IsWrite ? sys::Op::WriteFile : sys::Op::ReadFile, 1, C.Code});
#else
    sys::ScopedFault Fault({C.IsWrite ? sys::Op::Write : sys::Op::Read, 1, C.Errno});
#endif
    char Buf[8] = {};
    Count = 99;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(C.IsWrite ? WriteFile(H, "xyz", 3, &Count, nullptr) : ReadFile(H, Buf, sizeof Buf, &Count, nullptr));
    EXPECT_EQ(GetLastError(), C.Code) << SysErrorMessage(GetLastError());
    EXPECT_EQ(Count, 0u);
    EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_CURRENT), 2u) << "the pointer stays";
  }
  EXPECT_TRUE(ReadWholeFile(Name) == "abcd");
}

constexpr DWORD kNegativeSeek = 131;  // ERROR_NEGATIVE_SEEK

TEST_F(SyncFile, SizesAndPositionsBeyond4GiB) {
  const int64_t Size = (int64_t{5} << 32) + 123;
  // One byte at the last place gives the size: sparse on Linux and under wine;
  // NTFS fills the gap with zeros, hence the room asked for.
  std::error_code Ec;
  const std::filesystem::space_info Space = std::filesystem::space(Dir.Path(), Ec);
  if (Ec || Space.available < static_cast<uint64_t>(Size) + (uint64_t{1} << 30))
    GTEST_SKIP() << "a file past 4 GiB needs the room where holes are not kept: " << Space.available
                 << " bytes free";
  LONG MoveHigh = 5;
  ASSERT_EQ(SetFilePointer(H, 122, &MoveHigh, FILE_BEGIN), 122u);
  DWORD Count = 0;
  ASSERT_TRUE(WriteFile(H, "z", 1, &Count, nullptr));
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(H, &High), 123u);
  EXPECT_EQ(High, 5u);

  MoveHigh = -1;  // -1 in both halves: one byte back from the end
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SetFilePointer(H, -1, &MoveHigh, FILE_END), 122u);
  EXPECT_EQ(MoveHigh, 5);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  char Buf[4] = {};
  ASSERT_TRUE(ReadFile(H, Buf, sizeof Buf, &Count, nullptr));
  EXPECT_EQ(std::string(Buf, Count), "z");

  MoveHigh = 0;
  EXPECT_EQ(SetFilePointer(H, -1, &MoveHigh, FILE_BEGIN), 0xFFFFFFFFu);  // a real position
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(MoveHigh, 0);

  // Positions before the start, and no such move method: the pointer stays.
  // Windows calls the first ERROR_NEGATIVE_SEEK, the Linux back end
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetFilePointer(H, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(GetLastError() == kNegativeSeek || GetLastError() == ERROR_INVALID_PARAMETER) << GetLastError();
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  MoveHigh = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SetFilePointer(H, 0, &MoveHigh, FILE_CURRENT), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // A size whose low half reads as INVALID_FILE_SIZE is told from a failure
  // by the last error, which a success clears whatever it was before.
  MoveHigh = 5;
  ASSERT_EQ(SetFilePointer(H, -2, &MoveHigh, FILE_BEGIN), 0xFFFFFFFEu);
  ASSERT_TRUE(WriteFile(H, "y", 1, &Count, nullptr));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFileSize(H, &High), INVALID_FILE_SIZE);
  EXPECT_EQ(High, 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(SyncFileHandle, ClosedHandleIsInvalid) {
  const HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(Event != HANDLE{} && HandleIsFile(Event));
  EXPECT_TRUE(CloseHandle(Event));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(Event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD High = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFileSize(Event, &High), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
