// The back end's per-handle table at its edge: it has room for the
// descriptors below 4096. The last one inside is remembered like any other; a
// descriptor at or past the end is remembered nowhere (an off-by-one there
// writes past the table, unseen in a Release build, until it overwrites what
// lies behind it), and works all the same, its share marks dropped at
// CloseHandle as any other handle's.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../OverlappedRig.h"
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

constexpr int kTableSize = 4096;

// Raises the soft descriptor limit past the table for the life of the object
// and fills every free descriptor below Below, so that the next open is given
// Below itself. Undoes both.
class TDescriptorFill final {
 public:
  explicit TDescriptorFill(int Below) {
    getrlimit(RLIMIT_NOFILE, &FSaved);
    const rlim_t Wanted = static_cast<rlim_t>(Below) + 64;
    if (FSaved.rlim_cur < Wanted) {
      if (FSaved.rlim_max != RLIM_INFINITY && FSaved.rlim_max < Wanted) return;
      const rlimit Raised{Wanted, FSaved.rlim_max};
      if (setrlimit(RLIMIT_NOFILE, &Raised) != 0) return;
      FRaised = true;
    }
    const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Null < 0) return;
    FFillers.push_back(Null);
    for (int Fd = 0; Fd < Below; ++Fd) {
      if (fcntl(Fd, F_GETFD) != -1 || errno != EBADF) continue;
      if (dup2(Null, Fd) != Fd) return;
      FFillers.push_back(Fd);
    }
    FReady = true;
  }
  ~TDescriptorFill() {
    for (int Fd : FFillers) close(Fd);
    if (FRaised) setrlimit(RLIMIT_NOFILE, &FSaved);
  }
  TDescriptorFill(const TDescriptorFill&) = delete;
  TDescriptorFill& operator=(const TDescriptorFill&) = delete;

  bool Ready() const { return FReady; }

 private:
  rlimit FSaved{};
  bool FRaised = false;
  bool FReady = false;
  std::vector<int> FFillers;
};

class HandleTableEdge : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

TEST_P(HandleTableEdge, DescriptorsPastTheTableAreRememberedNowhereAndStillWork) {
  // A handle well inside the table, whose entry must survive what happens at the edge.
  const std::string LowName = Dir.File("low");
  const HANDLE Low = CreateFileA(LowName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(Low));
  ASSERT_LT(Low, kTableSize - 1);

  TDescriptorFill Fill(kTableSize - 1);
  if (!Fill.Ready()) GTEST_SKIP() << "this process may not open " << kTableSize + 64 << " descriptors";
  const DWORD Flags = FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN;
  auto Open = [&](const std::string& Name, DWORD Share) {
    return CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, Share, nullptr, OPEN_ALWAYS, Flags, 0);
  };
  const HANDLE Last = Open(Dir.File("last"), 0);
  ASSERT_EQ(Last, kTableSize - 1);
  const std::string Name = Dir.File("beyond");
  const std::string Data = Bytes(BlockSize, 4);
  // The lock calls CloseHandle makes for a handle: its share marks must be
  // dropped before the descriptor goes where io_uring may hold the file a
  // moment after the last completion, as the marks would last as long.
  auto LockCallsToClose = [](HANDLE H) {
    sys::ResetCallCounts();
    EXPECT_TRUE(CloseHandle(H));
    return sys::CallCount(sys::Op::FcntlLock);
  };
  uint64_t ClosedBeyond = 0;
  // The number past the edge is given out again after each close.
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    const HANDLE Beyond = Open(Name, 0);
    ASSERT_EQ(Beyond, kTableSize);
    const HANDLE Further = Open(Dir.File("further"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_EQ(Further, kTableSize + 1);

    TCreateFileCall Info;
    EXPECT_FALSE(QueryHandleInfo(Beyond, Info));
    EXPECT_FALSE(QueryHandleInfo(Further, Info));
    EXPECT_EQ(LastCreateFileCall().Result, Further) << "the last call is remembered whatever its handle";
    ASSERT_TRUE(QueryHandleInfo(Last, Info));
    EXPECT_EQ(Info.FileName, Dir.File("last"));
    EXPECT_EQ(Info.ShareMode, 0u);

    // Transfers, and the share mode, as on any other handle.
    OVERLAPPED Ov{};
    StartWrite(Beyond, Data, Ov);
    ExpectOutcome(Wait(Beyond, Ov), TRUE, BlockSize, 0);
    std::string Back(BlockSize, '\0');
    Ov = OVERLAPPED{};
    StartRead(Beyond, Back, Ov);
    ExpectOutcome(Wait(Beyond, Ov), TRUE, BlockSize, 0);
    EXPECT_TRUE(Back == Data);
    EXPECT_EQ(Open(Name, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    EXPECT_TRUE(CloseHandle(Further));
    ClosedBeyond = LockCallsToClose(Beyond);
    const HANDLE Again = Open(Name, 0);
    ASSERT_TRUE(HandleIsFile(Again)) << SysErrorMessage(GetLastError());
    CloseHandle(Again);
    ASSERT_TRUE(QueryHandleInfo(Low, Info)) << "an entry inside the table was overwritten";
    EXPECT_EQ(Info.FileName, LowName);
    EXPECT_EQ(Info.FlagsAndAttributes, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));
  }
  // Whether io_uring or a child holds the file of a handle past the table is
  // not known, so its marks are always let go first; one inside the table
  // that neither had leaves them to its close.
  EXPECT_EQ(ClosedBeyond, 1u);
  EXPECT_EQ(LockCallsToClose(Last), 0u);
  TCreateFileCall Info;
  EXPECT_FALSE(QueryHandleInfo(Last, Info));
  CloseHandle(Low);
}

BRIMSELS_ON_EVERY_BACKEND(HandleTableEdge);

}  // namespace
