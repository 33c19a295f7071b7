/*
 * Checks the way from a failed system call to what the caller sees: ErrnoToWin32 turns an errno
 * value into a Win32 code, the code stays as the thread's last error, and SysErrorMessage gives
 * its text. Two tests call these conversions directly, for errno values with a matching Win32 code
 * and for ones carried as an offset from ERROR_ERRNO_BASE. The last makes CreateFileA fail through
 * the fault seam.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/SysUtils.h"
#include "platform/testing/FaultSeam.h"
#include "platform/Win32.h"
#include "support/TempDir.h"

namespace {

TEST(Win32Errors, ErrnoMapsToItsCodeAndEachCodeHasItsOwnText) {
  const struct {
    int Errno;
    DWORD Code;
  } Cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},         {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
      {EACCES, ERROR_ACCESS_DENIED},          {EPERM, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},          {EROFS, ERROR_ACCESS_DENIED},
      {EBADF, ERROR_INVALID_HANDLE},          {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {ENOSPC, ERROR_DISK_FULL},              {EDQUOT, ERROR_DISK_FULL},
      {EINVAL, ERROR_INVALID_PARAMETER},      {EFBIG, ERROR_FILE_TOO_LARGE},
      {EIO, ERROR_IO_DEVICE},                 {ENAMETOOLONG, ERROR_INVALID_NAME},
      {EEXIST, ERROR_FILE_EXISTS},
  };
  std::set<std::string> Texts;
  std::set<DWORD> Codes;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Errno);
    EXPECT_EQ(ErrnoToWin32(C.Errno), C.Code);
    const std::string Text = SysErrorMessage(C.Code);
    EXPECT_FALSE(Text.empty());
    // With position 0, rfind matches at the start alone, so this is a prefix test.
    EXPECT_EQ(Text.rfind("Unknown error", 0), std::string::npos);
    // Several errno values share a code (EMFILE and ENFILE, for one), so a text must be new only
    // when its code is.
    if (Codes.insert(C.Code).second) {
      EXPECT_TRUE(Texts.insert(Text).second) << Text;
    }
  }
  // No errno above maps to these, yet their texts must differ from those already in the set too.
  for (DWORD Code : {ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF, ERROR_WRITE_FAULT, ERROR_IO_PENDING,
                     ERROR_IO_INCOMPLETE}) {
    const std::string Text = SysErrorMessage(Code);
    EXPECT_EQ(Text.rfind("Unknown error", 0), std::string::npos) << Code;
    EXPECT_TRUE(Texts.insert(Text).second) << Text;
  }
}

TEST(Win32Errors, OtherErrnoKeepsItsCauseInCodeAndText) {
  EXPECT_EQ(ErrnoToWin32(EXDEV), ERROR_ERRNO_BASE + EXDEV);
  EXPECT_EQ(ErrnoToWin32(EAGAIN), ERROR_ERRNO_BASE + EAGAIN);
  EXPECT_EQ(SysErrorMessage(ERROR_ERRNO_BASE + EXDEV), std::strerror(EXDEV));
  EXPECT_EQ(SysErrorMessage(74565), "Unknown error 74565");
}

TEST(Win32Errors, FailedCallLeavesItsCodeAndTextForThisThreadOnly) {
  TTempDir Dir;
  {
    // EROFS maps to ERROR_ACCESS_DENIED, which must outlast the fault's scope.
    sys::ScopedFault Fault({sys::Op::Open, 1, EROFS});
    EXPECT_EQ(CreateFileA(Dir.File("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0),
              INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SysErrorMessage(GetLastError()), SysErrorMessage(ERROR_ACCESS_DENIED));
  // A new thread starts with no error; the join makes sure its own code is set before this thread
  // looks again.
  std::thread([] {
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
