// FlushFileBuffers of a handle that created its file syncs the directory
// that holds it, once; a sync of the directory that fails is the flush's
// failure and is tried again by the next flush; a directory that cannot be
// synced (EINVAL) keeps its names without it; a handle of a file that was
// there already syncs no directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

HANDLE Create(const std::string& Name, DWORD Disposition) {
  return CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, Disposition, 0, 0);
}

TEST(CreatedNameSync, TheFirstGoodFlushSyncsTheDirectoryOnce) {
  TTempDir Dir;
  for (const DWORD Disposition : {CREATE_ALWAYS, OPEN_ALWAYS, CREATE_NEW}) {
    SCOPED_TRACE(Disposition);
    const std::string Name = Dir.File("new" + std::to_string(Disposition % 10));
    const HANDLE H = Create(Name, Disposition);
    ASSERT_TRUE(HandleIsFile(H));
    sys::ResetCallCounts();
    {
      sys::ScopedFault Fault({sys::Op::Fsync, 1, EIO});
      EXPECT_FALSE(FlushFileBuffers(H));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
    }
    EXPECT_TRUE(FlushFileBuffers(H)) << SysErrorMessage(GetLastError());
    EXPECT_TRUE(FlushFileBuffers(H));
    EXPECT_EQ(sys::CallCount(sys::Op::Fsync), 2u);
    EXPECT_EQ(sys::CallCount(sys::Op::Fdatasync), 3u);
    CloseHandle(H);
    // Opened again, the file is there: no directory to sync.
    const HANDLE Again = Create(Name, Disposition == CREATE_NEW ? OPEN_ALWAYS : Disposition);
    ASSERT_TRUE(HandleIsFile(Again));
    sys::ResetCallCounts();
    EXPECT_TRUE(FlushFileBuffers(Again));
    EXPECT_EQ(sys::CallCount(sys::Op::Fsync), 0u);
    CloseHandle(Again);
  }
  // A file system that cannot sync a directory keeps its names without it.
  const HANDLE H = Create(Dir.File("einval"), CREATE_ALWAYS);
  sys::ScopedFault Fault({sys::Op::Fsync, 1, EINVAL});
  EXPECT_TRUE(FlushFileBuffers(H)) << SysErrorMessage(GetLastError());
  CloseHandle(H);
}

}  // namespace
