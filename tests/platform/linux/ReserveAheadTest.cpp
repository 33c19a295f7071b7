// Space reserved ahead of an overlapped writer: the file's size is always
// that of the bytes written, the bytes are the writer's, and once the handle
// is closed no block is left allocated past the end, whether the writes all
// succeeded, the file system refused to reserve, or the disk filled up.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "../OverlappedRig.h"
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// A file system block, and the blocks that ext4 may count beside the data for
// the extent tree of a file of some tens of MiB.
constexpr int64_t kFsBlock = 4096;
constexpr int64_t kTreeSlack = 16 * kFsBlock;

struct TOnDisk {
  int64_t Size = -1;
  int64_t Allocated = -1;
};

TOnDisk Stat(const std::string& Name) {
  struct stat St {};
  if (stat(Name.c_str(), &St) != 0) return {};
  return {St.st_size, int64_t{St.st_blocks} * 512};
}

class ReserveAhead : public TIoBackendTest {
 protected:
  // Writes Data in blocks at consecutive positions, one request in flight as
  // the file worker has it, and stops at the first request that fails. Before
  // the handle is closed, Peak holds what the file had allocated at its most.
  TOutcome WriteInBlocks(HANDLE H, const std::string& Name, const std::string& Data) {
    for (size_t At = 0; At < Data.size(); At += BlockSize) {
      const size_t Count = std::min<size_t>(BlockSize, Data.size() - At);
      OVERLAPPED Ov{};
      Ov.Offset = static_cast<DWORD>(At);
      DWORD Ignored = 0;
      EXPECT_FALSE(WriteFile(H, Data.data() + At, static_cast<DWORD>(Count), &Ignored, &Ov));
      const TOutcome O = Wait(H, Ov);
      Peak = std::max(Peak, Stat(Name).Allocated);
      if (!O.Ok) return O;
    }
    return {TRUE, 0, 0};
  }

  TTempDir Dir;
  int64_t Peak = 0;
};

int64_t RoundUp(int64_t Bytes) { return (Bytes + kFsBlock - 1) / kFsBlock * kFsBlock; }

struct TSizeCase {
  const char* Name;
  int64_t Size;
  bool Reserves;  // large enough for a reservation
};

TEST_P(ReserveAhead, SizeIsExactAndNothingStaysAllocatedPastTheEnd) {
  const TSizeCase Cases[] = {
      {"FewBlocks", 3 * BlockSize + 5, false},
      {"JustPastTheFirstReservation", (4 << 20) + 1, true},
      {"SeveralReservations", (37 << 20) + 12345, true},
  };
  for (const TSizeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File(C.Name);
    const std::string Data = Bytes(C.Size, 3);
    const HANDLE W = OpenOverlappedWriter(Name);
    ASSERT_TRUE(HandleIsFile(W));
    Peak = 0;
    sys::ResetCallCounts();
    const TOutcome O = WriteInBlocks(W, Name, Data);
    EXPECT_TRUE(O.Ok) << SysErrorMessage(O.Code);
    EXPECT_EQ(Stat(Name).Size, C.Size) << "the reservation moved the size";
    if (C.Reserves) {
      EXPECT_GE(sys::CallCount(sys::Op::Fallocate), 1u);
      EXPECT_GT(Peak, RoundUp(C.Size) + kTreeSlack) << "nothing was reserved ahead";
    } else {
      EXPECT_EQ(sys::CallCount(sys::Op::Fallocate), 0u);
    }
    ASSERT_TRUE(CloseHandle(W));
    const TOnDisk After = Stat(Name);
    EXPECT_EQ(After.Size, C.Size);
    EXPECT_LE(After.Allocated, RoundUp(C.Size) + kTreeSlack) << "reserved blocks left past the end";
    EXPECT_TRUE(ReadWholeFile(Name) == Data);
  }
}

// A file system that cannot reserve (or one whose reservation fails) is asked
// once per handle; the writes go on without it.
TEST_P(ReserveAhead, RefusedReservationIsNotAskedAgainAndTheWritesGoOn) {
  for (const int Errno : {EOPNOTSUPP, ENOSPC}) {
    SCOPED_TRACE(Errno);
    const std::string Name = Dir.File("refused" + std::to_string(Errno));
    const std::string Data = Bytes((12 << 20) + 7, 4);
    const HANDLE W = OpenOverlappedWriter(Name);
    ASSERT_TRUE(HandleIsFile(W));
    sys::ResetCallCounts();
    sys::ScopedFault Fault({sys::Op::Fallocate, 1, Errno, 0, 1000});
    EXPECT_TRUE(WriteInBlocks(W, Name, Data).Ok);
    EXPECT_EQ(sys::CallCount(sys::Op::Fallocate), 1u);
    ASSERT_TRUE(CloseHandle(W));
    EXPECT_EQ(Stat(Name).Size, static_cast<int64_t>(Data.size()));
    EXPECT_TRUE(ReadWholeFile(Name) == Data);
  }
}

// A handle that lets other writers in reserves nothing: the cut at its close
// could take off what another writer has just appended.
TEST_P(ReserveAhead, AHandleSharingWritesReservesNothing) {
  const std::string Name = Dir.File("shared");
  const std::string Data = Bytes((9 << 20) + 3, 7);
  const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(W));
  sys::ResetCallCounts();
  EXPECT_TRUE(WriteInBlocks(W, Name, Data).Ok);
  EXPECT_EQ(sys::CallCount(sys::Op::Fallocate), 0u);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_EQ(sys::CallCount(sys::Op::Ftruncate), 0u);
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
}

// Whether a handle reserves ahead follows the share mode it was opened with,
// the share of writing alone deciding: a handle that lets other writers in
// (FILE_SHARE_WRITE, with or without reading and deleting) reserves nothing
// and never cuts the file at its close; one that does not share writing
// reserves once its writes pass the first few MiB. The cases take turns, so
// that each open is given the descriptor the one before has just closed and
// must follow its own share mode, not what that one left.
TEST_P(ReserveAhead, TheReservationFollowsTheShareModeOfTheOpen) {
  struct TShareCase {
    const char* Name;
    DWORD Share;
    bool Reserves;
  };
  constexpr DWORD kShareDelete = 0x00000004;  // FILE_SHARE_DELETE: taken, and no share of writing
  const TShareCase Cases[] = {
      {"none", 0, true},
      {"write", FILE_SHARE_WRITE, false},
      {"read", FILE_SHARE_READ, true},
      {"read-write", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"delete", kShareDelete, true},
      {"all", FILE_SHARE_READ | FILE_SHARE_WRITE | kShareDelete, false},
      {"read-delete", FILE_SHARE_READ | kShareDelete, true},
      {"write-delete", FILE_SHARE_WRITE | kShareDelete, false},
      {"none-again", 0, true},
  };
  const std::string Data = Bytes((9 << 20) + 3, 8);
  for (const TShareCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = Dir.File(C.Name);
    const HANDLE W = CreateFileA(Name.c_str(), GENERIC_WRITE, C.Share, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(W));
    Peak = 0;
    sys::ResetCallCounts();
    EXPECT_TRUE(WriteInBlocks(W, Name, Data).Ok);
    const int64_t Written = RoundUp(static_cast<int64_t>(Data.size()));
    if (C.Reserves) {
      EXPECT_GT(Peak, Written + kTreeSlack) << "nothing was reserved ahead";
    } else {
      EXPECT_LE(Peak, Written + kTreeSlack) << "blocks were reserved past the end";
      EXPECT_EQ(sys::CallCount(sys::Op::Fallocate), 0u);
    }
    ASSERT_TRUE(CloseHandle(W));
    if (!C.Reserves) {
      EXPECT_EQ(sys::CallCount(sys::Op::Ftruncate), 0u) << "the close cut the file";
    }
    EXPECT_EQ(Stat(Name).Size, static_cast<int64_t>(Data.size()));
    EXPECT_LE(Stat(Name).Allocated, Written + kTreeSlack) << "reserved blocks left past the end";
    EXPECT_TRUE(ReadWholeFile(Name) == Data);
  }
}

// Two writers that share writing, the second appending behind the first's
// end while the first is still open: the first one's close leaves the
// second one's bytes, and so does the second's.
TEST_P(ReserveAhead, TheCloseOfASharingWriterLeavesWhatAnotherAppended) {
  const std::string Name = Dir.File("two");
  const std::string First = Bytes((6 << 20) + 11, 9);
  const std::string Second = Bytes((5 << 20) + 13, 10);
  const DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE A = CreateFileA(Name.c_str(), GENERIC_WRITE, Share, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(A));
  EXPECT_TRUE(WriteInBlocks(A, Name, First).Ok);
  const HANDLE B = CreateFileA(Name.c_str(), GENERIC_WRITE, Share, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(B));
  for (size_t At = 0; At < Second.size(); At += BlockSize) {
    const size_t Count = std::min<size_t>(BlockSize, Second.size() - At);
    OVERLAPPED Ov{};
    Ov.Offset = static_cast<DWORD>(First.size() + At);
    DWORD Ignored = 0;
    EXPECT_FALSE(WriteFile(B, Second.data() + At, static_cast<DWORD>(Count), &Ignored, &Ov));
    ExpectOutcome(Wait(B, Ov), TRUE, static_cast<DWORD>(Count), 0);
  }
  ASSERT_TRUE(CloseHandle(A));
  EXPECT_EQ(Stat(Name).Size, static_cast<int64_t>(First.size() + Second.size()));
  ASSERT_TRUE(CloseHandle(B));
  EXPECT_TRUE(ReadWholeFile(Name) == First + Second);
}

// The disk fills up well past the first reservation: a write cut short, then
// its rest refused. The file holds the longest prefix that was written, with
// its size, and gives the rest of its reservation back at the close.
TEST_P(ReserveAhead, FullDiskLeavesTheWrittenPrefixAndNoReservedBlocks) {
  const std::string Name = Dir.File("full");
  const std::string Data = Bytes(24 << 20, 5);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  constexpr int32_t kFullAt = 40;  // the block that does not fit, at 10 MiB
  sys::ArmFault({sys::Op::Pwrite, kFullAt, 0, 1000});
  sys::ArmFault({sys::Op::Pwrite, kFullAt + 1, ENOSPC});
  const TOutcome O = WriteInBlocks(W, Name, Data);
  sys::ClearFaults();
  EXPECT_FALSE(O.Ok);
  EXPECT_EQ(O.Code, static_cast<DWORD>(ERROR_DISK_FULL)) << SysErrorMessage(O.Code);
  EXPECT_EQ(O.Count, static_cast<DWORD>(BlockSize - 1000));
  const int64_t Prefix = int64_t{kFullAt - 1} * BlockSize + BlockSize - 1000;
  EXPECT_GT(Peak, RoundUp(Prefix) + kTreeSlack) << "nothing was reserved ahead";
  ASSERT_TRUE(CloseHandle(W));
  const TOnDisk After = Stat(Name);
  EXPECT_EQ(After.Size, Prefix);
  EXPECT_LE(After.Allocated, RoundUp(Prefix) + kTreeSlack) << "reserved blocks left past the end";
  EXPECT_TRUE(ReadWholeFile(Name) == Data.substr(0, static_cast<size_t>(Prefix)));
}

BRIMSELS_ON_EVERY_BACKEND(ReserveAhead);

}  // namespace
