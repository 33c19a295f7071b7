#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/testing/HandleInfo.h"
#include "platform/testing/FaultSeam.h"
#include "platform/Win32.h"
#include "support/TempDir.h"

namespace {

HANDLE Open(const std::string& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Flags = 0) {
  return CreateFileA(Name.c_str(), Access, Share, nullptr, Disposition, Flags, 0);
}

// Runs Child in a forked process and gives its exit status (the child's
// GetLastError code, or 0 for success).
template <typename F>
int InChild(F Child) {
  const pid_t Pid = fork();
  if (Pid == 0) _exit(Child());
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// ------------------------------------------------------------ share modes

struct TShareCase {
  const char* Name;
  DWORD FirstAccess, FirstShare, SecondAccess, SecondShare;
  bool SecondOpens;
};

const TShareCase kShareCases[] = {
    {"WriterSharingNothingKeepsReaderOut", GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ, false},
    {"WriterSharingNothingKeepsReadWriteSharerOut", GENERIC_WRITE, 0, GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    {"ReaderKeepsExclusiveWriterOut", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, 0, false},
    {"TwoReadersShare", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
    {"ReaderAndReadWriteSharer", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE, true},
};

class ShareMode : public ::testing::TestWithParam<TShareCase> {};

TEST_P(ShareMode, HoldsWithinOneProcess) {
  const TShareCase& C = GetParam();
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "data");
  const HANDLE First = Open(Name, C.FirstAccess, C.FirstShare, OPEN_EXISTING);
  ASSERT_GE(First, 0);
  const HANDLE Second = Open(Name, C.SecondAccess, C.SecondShare, OPEN_EXISTING);
  if (C.SecondOpens) {
    EXPECT_GE(Second, 0);
    CloseHandle(Second);
  } else {
    EXPECT_EQ(Second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  CloseHandle(First);
  // Once the first opener is gone, nothing stands in the way.
  const HANDLE Again = Open(Name, C.SecondAccess, C.SecondShare, OPEN_EXISTING);
  EXPECT_GE(Again, 0);
  CloseHandle(Again);
}

TEST_P(ShareMode, HoldsAcrossProcesses) {
  const TShareCase& C = GetParam();
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "data");
  const HANDLE First = Open(Name, C.FirstAccess, C.FirstShare, OPEN_EXISTING);
  ASSERT_GE(First, 0);
  const int Child = InChild([&] {
    const HANDLE H = Open(Name, C.SecondAccess, C.SecondShare, OPEN_EXISTING);
    return H >= 0 ? 0 : static_cast<int>(GetLastError());
  });
  EXPECT_EQ(Child, C.SecondOpens ? 0 : static_cast<int>(ERROR_SHARING_VIOLATION));
  CloseHandle(First);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareMode, ::testing::ValuesIn(kShareCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CreateFile, RefusedCreateAlwaysLeavesTheHoldersFileAlone) {
  TTempDir Dir;
  const std::string Name = Dir.File("held");
  WriteWholeFile(Name, "keep me");
  const HANDLE Holder = Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_GE(Holder, 0);

  EXPECT_EQ(Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(InChild([&] { return Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS) >= 0 ? 0 : 1; }), 1);
  EXPECT_EQ(ReadWholeFile(Name), "keep me");
  CloseHandle(Holder);

  const HANDLE Writer = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_GE(Writer, 0);
  EXPECT_EQ(ReadWholeFile(Name), "");  // truncated once the lock was ours
  CloseHandle(Writer);
}

// ------------------------------------------------------------ failures and their codes

TEST(CreateFile, FailuresGiveTheirWin32Codes) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file"), "x");
  struct TCase {
    std::string Name;
    DWORD Access, Disposition, Code;
  };
  const TCase Cases[] = {
      {Dir.File("missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {Dir.File("nodir/missing"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {Dir.File("nodir/new"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {Dir.File("file/below"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {Dir.File("file"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      // A directory is not a file, whichever way it is asked for.
      {Dir.Path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {Dir.Path(), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {Dir.File("file"), GENERIC_READ, 77, ERROR_INVALID_PARAMETER},
      {Dir.File(std::string(300, 'n')), GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name.substr(0, 80));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(C.Name, C.Access, FILE_SHARE_READ, C.Disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), C.Code) << SysErrorMessage(GetLastError());
  }
}

TEST(CreateFile, FailedStepAfterOpenClosesTheDescriptor) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  const uint64_t Closes = sys::CallCount(sys::Op::Close);
  {
    sys::ScopedFault Fault({sys::Op::Ftruncate, 1, EIO});
    EXPECT_EQ(Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
  }
  EXPECT_EQ(sys::CallCount(sys::Op::Close), Closes + 1);
  EXPECT_EQ(ReadWholeFile(Name), "abc");
}

TEST(CreateFile, EintrIsRetriedAtEveryStep) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  for (sys::Op Step : {sys::Op::Open, sys::Op::Fstat, sys::Op::Flock, sys::Op::Ftruncate, sys::Op::Fdatasync,
                       sys::Op::Fadvise}) {
    SCOPED_TRACE(static_cast<int>(Step));
    sys::ScopedFault Fault({Step, 1, EINTR, 0, 3});
    const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING);
    EXPECT_GE(H, 0) << SysErrorMessage(GetLastError());
    DWORD High = 0;
    EXPECT_EQ(GetFileSize(H, &High), 0u);
    EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_END), 0u);
    CloseHandle(H);
  }
}

// ------------------------------------------------------------ what an open hands over

TEST(CreateFile, HandlesAreCloseOnExec) {
  TTempDir Dir;
  const HANDLE H = Open(Dir.File("f"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_GE(H, 0);
  EXPECT_NE(fcntl(H, F_GETFD) & FD_CLOEXEC, 0);
  CloseHandle(H);
}

TEST(CreateFile, CreateAlwaysEmptiesAnExistingFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, std::string(10000, 'z'));
  const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_GE(H, 0);
  EXPECT_EQ(fcntl(H, F_GETFL) & O_ACCMODE, O_WRONLY);
  DWORD High = 7;
  EXPECT_EQ(GetFileSize(H, &High), 0u);
  EXPECT_EQ(High, 0u);
  CloseHandle(H);
}

TEST(HandleInfo, RemembersEachHandlesArgumentsUntilClosed) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  const DWORD Flags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED;
  const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, Flags);
  ASSERT_GE(H, 0);
  TCreateFileCall Info;
  ASSERT_TRUE(QueryHandleInfo(H, Info));
  EXPECT_EQ(Info.FileName, Name);
  EXPECT_EQ(Info.DesiredAccess, GENERIC_WRITE);
  EXPECT_EQ(Info.ShareMode, 0u);
  EXPECT_EQ(Info.CreationDisposition, CREATE_ALWAYS);
  EXPECT_EQ(Info.FlagsAndAttributes, 0xC8000000u);
  EXPECT_EQ(Info.Result, H);

  // A failed call is the last one, and leaves the open handle's record alone.
  EXPECT_EQ(Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0x48000000), INVALID_HANDLE_VALUE);
  const TCreateFileCall Last = LastCreateFileCall();
  EXPECT_EQ(Last.FileName, Name);
  EXPECT_EQ(Last.FlagsAndAttributes, 0x48000000u);
  EXPECT_EQ(Last.Result, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(QueryHandleInfo(H, Info));
  EXPECT_EQ(Info.FlagsAndAttributes, 0xC8000000u);

  CloseHandle(H);
  EXPECT_FALSE(QueryHandleInfo(H, Info));
  const HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // may reuse the number
  EXPECT_FALSE(QueryHandleInfo(Event, Info));
  CloseHandle(Event);
}

bool OnTmpfs(const std::string& Path) {
  struct statfs Fs {};
  return statfs(Path.c_str(), &Fs) == 0 && Fs.f_type == TMPFS_MAGIC;
}

// Pages of the file held in the page cache.
int64_t ResidentPages(const std::string& Name, size_t Size) {
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  void* Map = mmap(nullptr, Size, PROT_READ, MAP_SHARED, Fd, 0);
  ::close(Fd);
  const size_t Pages = (Size + 4095) / 4096;
  std::vector<unsigned char> Vec(Pages);
  mincore(Map, Size, Vec.data());
  munmap(Map, Size);
  int64_t N = 0;
  for (unsigned char V : Vec) N += V & 1;
  return N;
}

TEST(CreateFile, UnbufferedOpenEmptiesTheFilesCache) {
  TTempDir Dir;
  if (OnTmpfs(Dir.Path())) GTEST_SKIP() << "tmpfs keeps files in the cache they live in";
  const std::string Name = Dir.File("cached");
  const size_t Size = 1 << 20;
  WriteWholeFile(Name, std::string(Size, 'c'));  // dirty pages, not even written yet
  ASSERT_GT(ResidentPages(Name, Size), 0);

  const HANDLE H = Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_GE(H, 0);
  const bool Direct = (fcntl(H, F_GETFL) & O_DIRECT) != 0;
  CloseHandle(H);
  EXPECT_EQ(ResidentPages(Name, Size), 0);
  if (!Direct) {
    // Only a file system that refuses O_DIRECT may give a buffered handle.
    const int Fd = ::open(Name.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    EXPECT_LT(Fd, 0);
    if (Fd >= 0) ::close(Fd);
  }
}

}  // namespace
