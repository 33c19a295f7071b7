// When CloseHandle lets a handle's share marks go itself: the marks are locks
// of the open file description, which close drops with the description's last
// reference. A handle whose file io_uring has had, or that a forked child
// shares, has its marks let go before its close (one lock call); any other
// leaves them to its close (none). Either way the next open that shares
// nothing gets in at once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "../OverlappedRig.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

class ShareMarksAtClose : public TIoBackendTest {
 protected:
  HANDLE OpenAlone() {
    return CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
  }
  // The lock calls of CloseHandle(H).
  static uint64_t LockCallsToClose(HANDLE H) {
    const uint64_t Before = sys::CallCount(sys::Op::FcntlLock);
    EXPECT_TRUE(CloseHandle(H));
    return sys::CallCount(sys::Op::FcntlLock) - Before;
  }
  void ExpectTheNextOpenGetsIn() {
    const HANDLE Next = OpenAlone();
    EXPECT_TRUE(HandleIsFile(Next)) << SysErrorMessage(GetLastError());
    if (HandleIsFile(Next)) CloseHandle(Next);
  }
  TTempDir Dir;
  const std::string Name = Dir.File("f");
};

TEST_P(ShareMarksAtClose, GoBeforeTheCloseOnlyWhereIoUringHadTheFile) {
  const std::string Data(4096, 'm');
  for (const bool Transfer : {false, true}) {
    SCOPED_TRACE(Transfer ? "after a write and a read" : "without a transfer");
    const HANDLE H = OpenAlone();
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
    if (Transfer) {
      OVERLAPPED Ov{};
      StartWrite(H, Data, Ov);
      ExpectOutcome(Wait(H, Ov), TRUE, 4096, 0);
      std::string Back(4096, '\0');
      Ov = OVERLAPPED{};
      StartRead(H, Back, Ov);
      ExpectOutcome(Wait(H, Ov), TRUE, 4096, 0);
    }
    const bool Ring = Transfer && GetParam() == TIoBackend::Uring;
    EXPECT_EQ(LockCallsToClose(H), Ring ? 1u : 0u);
    ExpectTheNextOpenGetsIn();
  }
}

TEST_P(ShareMarksAtClose, GoBeforeTheCloseOfAHandleAForkedChildShares) {
  int Go[2];
  ASSERT_EQ(pipe(Go), 0);
  const HANDLE H = OpenAlone();
  ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
  const pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    // The child holds its copy of the description until the parent lets it end.
    close(Go[1]);
    char Byte;
    EndChild(read(Go[0], &Byte, 1) >= 0 ? 0 : 1);
  }
  close(Go[0]);
  EXPECT_EQ(LockCallsToClose(H), 1u);
  ExpectTheNextOpenGetsIn();  // while the child still shares the old description
  close(Go[1]);
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  // A handle opened after the fork is the parent's alone.
  const HANDLE After = OpenAlone();
  ASSERT_TRUE(HandleIsFile(After));
  EXPECT_EQ(LockCallsToClose(After), 0u);
}

BRIMSELS_ON_EVERY_BACKEND(ShareMarksAtClose);

}  // namespace
