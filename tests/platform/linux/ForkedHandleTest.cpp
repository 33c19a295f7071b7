// A handle a forked child inherits from its parent is the parent's: the
// child can neither read through it nor move its file pointer (both would
// move the position the two share), and its CloseHandle lets the child's
// descriptor go while the parent reads on where it was.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

std::string ReadSome(HANDLE H, DWORD Count) {
  std::string Got(Count, '\0');
  DWORD Done = 0;
  EXPECT_TRUE(ReadFile(H, Got.data(), Count, &Done, nullptr));
  Got.resize(Done);
  return Got;
}

TEST(ForkedHandle, AChildCannotReadOrMoveTheParentsHandleAndItsCloseLetsItGo) {
  TTempDir Dir;
  const std::string Name = Dir.File("shared.txt");
  WriteWholeFile(Name, "0123456789abcdef");
  const HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, 0);
  ASSERT_TRUE(HandleIsFile(H));
  EXPECT_EQ(ReadSome(H, 4), "0123");
  const pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    char Buf[4];
    DWORD Done = 99;
    SetLastError(ERROR_SUCCESS);
    if (ReadFile(H, Buf, sizeof Buf, &Done, nullptr) || GetLastError() != ERROR_INVALID_HANDLE || Done != 0)
      EndChild(10);
    SetLastError(ERROR_SUCCESS);
    if (SetFilePointer(H, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
        GetLastError() != ERROR_INVALID_HANDLE)
      EndChild(11);
    if (!CloseHandle(H)) EndChild(12);
    if (fcntl(H, F_GETFD) != -1) EndChild(13);  // the child's descriptor is gone
    EndChild(0);
  }
  int Status = -1;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status));
  // 10: the child read; 11: it moved the pointer; 12: its close failed; 13: it kept the descriptor.
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_EQ(ReadSome(H, 4), "4567") << "the child moved the position the parent reads from";
  EXPECT_TRUE(CloseHandle(H));
}

}  // namespace
