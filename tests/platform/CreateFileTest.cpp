#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
  for (sys::Op Step : {sys::Op::Open, sys::Op::Fstat, sys::Op::FcntlLock, sys::Op::Ftruncate, sys::Op::Fdatasync,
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

// ------------------------------------------------------------ the share check's locks

// True when some open of Name holds a lock anywhere in it (the share marks
// are OFD locks far past the data).
bool AnyLockOn(const std::string& Name) {
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock L {};
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  L.l_start = 0;
  L.l_len = 0;  // to the last offset
  const bool Held = fcntl(Fd, F_OFD_GETLK, &L) == 0 && L.l_type != F_UNLCK;
  ::close(Fd);
  return Held;
}

// A lock call that fails anywhere in the share check: a file system without
// these locks opens the file unchecked and holding nothing, except when the
// guard cannot be let go (the open is refused, or every later open would
// wait for it); any other error refuses the open. Either way no lock stays
// behind to hold off the next opener.
TEST(CreateFile, FailedLockCallAnywhereInTheShareCheck) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  struct TArgs {
    DWORD Access, Share;
  };
  // A write-only descriptor marks with write locks, a read-only one with read locks.
  for (const TArgs A : {TArgs{GENERIC_WRITE, 0}, TArgs{GENERIC_READ, FILE_SHARE_READ}}) {
    const uint64_t Before = sys::CallCount(sys::Op::FcntlLock);
    const HANDLE Plain = Open(Name, A.Access, A.Share, OPEN_EXISTING);
    const int Calls = static_cast<int>(sys::CallCount(sys::Op::FcntlLock) - Before);
    ASSERT_GE(Plain, 0);
    CloseHandle(Plain);
    ASSERT_GE(Calls, 4);  // the guard, a mark, a look, the guard let go
    for (int Err : {ENOLCK, EOPNOTSUPP, EINVAL, EIO}) {
      for (int Nth = 1; Nth <= Calls; ++Nth) {
        SCOPED_TRACE(testing::Message() << "access " << A.Access << ", errno " << Err << " at call " << Nth);
        const uint64_t Closes = sys::CallCount(sys::Op::Close);
        HANDLE H;
        {
          sys::ScopedFault Fault({sys::Op::FcntlLock, Nth, Err});
          H = Open(Name, A.Access, A.Share, OPEN_EXISTING);
        }
        const DWORD Code = GetLastError();
        const bool Unchecked = Err != EIO && Nth < Calls;
        if (Unchecked) {
          EXPECT_GE(H, 0) << SysErrorMessage(Code);
        } else {
          EXPECT_EQ(H, INVALID_HANDLE_VALUE);
          EXPECT_NE(Code, ERROR_SUCCESS);
          EXPECT_NE(Code, ERROR_SHARING_VIOLATION);
          if (Err == EIO) {
            EXPECT_EQ(Code, ERROR_IO_DEVICE);
          }
          EXPECT_EQ(sys::CallCount(sys::Op::Close), Closes + 1);
        }
        ASSERT_FALSE(AnyLockOn(Name));  // else the next open could wait for good
        const HANDLE Next = Open(Name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        EXPECT_GE(Next, 0) << SysErrorMessage(GetLastError());
        CloseHandle(Next);
        if (H >= 0) CloseHandle(H);
      }
    }
  }
}

// io_uring keeps its own reference to the open file description a moment
// after a completion, and its locks last until the last reference is gone.
// The share marks still go at CloseHandle: a second reference (a dup here)
// keeps nobody out.
TEST(CreateFile, SharesGoAtCloseHandleWhileTheFileIsStillReferenced) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  const HANDLE W = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED);
  ASSERT_GE(W, 0);
  const int Reference = dup(W);
  ASSERT_GE(Reference, 0);
  CloseHandle(W);
  const HANDLE R = Open(Name, GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_GE(R, 0) << SysErrorMessage(GetLastError());
  CloseHandle(R);
  ::close(Reference);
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
