// The Linux back end's map from errno values to Win32 codes, and the texts it
// gives them (on Windows the system has its own).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>

using namespace Brimsels;

namespace {

// Each code has a text of its own: LastErrorTest.cpp. Here every code the map
// gives has a text of the back end's table, not strerror's fallback.
TEST(Win32Errors, ErrnoMapsToItsCodeWithATextOfItsOwn) {
  const struct {
    int Errno;
    DWORD Code;
  } Cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},            {ENOTDIR, ERROR_DIRECTORY},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},       {ENFILE, ERROR_NO_MORE_SEARCH_HANDLES},
      {EACCES, ERROR_ACCESS_DENIED},             {EPERM, ERROR_PRIVILEGE_NOT_HELD},
      {EISDIR, ERROR_DIRECTORY_NOT_SUPPORTED},   {EROFS, ERROR_WRITE_PROTECT},
      {EBADF, ERROR_INVALID_HANDLE},             {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {ENOSPC, ERROR_DISK_FULL},                 {EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
      {EINVAL, ERROR_INVALID_PARAMETER},         {EFBIG, ERROR_FILE_TOO_LARGE},
      {EIO, ERROR_IO_DEVICE},                    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EEXIST, ERROR_FILE_EXISTS},               {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
      {EBUSY, ERROR_BUSY},                       {EXDEV, ERROR_NOT_SAME_DEVICE},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},          {ECANCELED, ERROR_OPERATION_ABORTED},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Errno);
    EXPECT_EQ(ErrnoToWin32(C.Errno), C.Code);
    const std::string Text = SysErrorMessage(C.Code);
    EXPECT_FALSE(Text.empty());
    EXPECT_EQ(Text.rfind("Unknown error", 0), std::string::npos) << Text;
  }
  for (DWORD Code : {ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF, ERROR_WRITE_FAULT, ERROR_IO_PENDING,
                     ERROR_IO_INCOMPLETE}) {
    EXPECT_EQ(SysErrorMessage(Code).rfind("Unknown error", 0), std::string::npos) << Code;
  }
}

TEST(Win32Errors, OtherErrnoKeepsItsCauseInCodeAndText) {
  EXPECT_EQ(ErrnoToWin32(ETXTBSY), ERROR_ERRNO_BASE + ETXTBSY);
  EXPECT_EQ(ErrnoToWin32(EAGAIN), ERROR_ERRNO_BASE + EAGAIN);
  EXPECT_EQ(SysErrorMessage(ERROR_ERRNO_BASE + ETXTBSY), std::strerror(ETXTBSY));
  EXPECT_EQ(SysErrorMessage(74565), "Unknown error 74565");
}

}  // namespace
