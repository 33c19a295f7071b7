// CreateFileA on Linux: the steps after open(2) and their failures, EINTR at
// every step, the share check's OFD locks when a lock call fails, what a
// descriptor carries, and the page cache that an unbuffered open empties.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <linux/magic.h>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

HANDLE Open(const std::string& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Flags = 0) {
  return CreateFileA(Name.c_str(), Access, Share, nullptr, Disposition, Flags, 0);
}

// ------------------------------------------------------------ the steps of an open

// ENAMETOOLONG is ERROR_FILENAME_EXCED_RANGE, as Windows (and wine) answer a
// path past MAX_PATH.
TEST(CreateFileOnLinux, OverlongNameIsTooLong) {
  TTempDir Dir;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Open(Dir.File(std::string(300, 'n')), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

// A writer through a symbolic link to a file that does not exist yet makes
// that file (the link is there, so the creation alone refuses with EEXIST),
// and tells it was created; through the link again, the file exists.
TEST(CreateFileOnLinux, ALinkToNothingIsFollowedAndItsFileCreated) {
  TTempDir Dir;
  ASSERT_EQ(symlink(Dir.File("target").c_str(), Dir.File("link").c_str()), 0);
  for (const DWORD Want : {ERROR_SUCCESS, ERROR_ALREADY_EXISTS}) {
    const HANDLE H = Open(Dir.File("link"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
    EXPECT_EQ(GetLastError(), Want);
    DWORD Written = 0;
    EXPECT_TRUE(WriteFile(H, "ok", 2, &Written, nullptr));
    EXPECT_TRUE(CloseHandle(H));
    EXPECT_EQ(ReadWholeFile(Dir.File("target")), "ok");
  }
}

// Every step after open(2) that fails: the status query of a reader (a
// writer's open refuses a directory itself), the size taken before the
// truncation, the truncation itself. The open is refused with the step's
// code, its descriptor is closed, and the file is as it was.
TEST(CreateFileOnLinux, FailedStepAfterOpenClosesTheDescriptor) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  const struct {
    const char* Step;
    DWORD Access, Share, Disposition;
    sys::TFault Fault;
    DWORD Code;
  } Cases[] = {
      {"status", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, {sys::Op::Fstat, 1, EIO}, ERROR_IO_DEVICE},
      {"size", GENERIC_WRITE, 0, CREATE_ALWAYS, {sys::Op::Fstat, 1, EACCES}, ERROR_ACCESS_DENIED},
      {"truncation", GENERIC_WRITE, 0, CREATE_ALWAYS, {sys::Op::Ftruncate, 1, EIO}, ERROR_IO_DEVICE},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Step);
    const uint64_t Closes = sys::CallCount(sys::Op::Close);
    {
      sys::ScopedFault Fault(C.Fault);
      EXPECT_EQ(Open(Name, C.Access, C.Share, C.Disposition), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), C.Code);
    }
    EXPECT_EQ(sys::CallCount(sys::Op::Close), Closes + 1);
    EXPECT_EQ(ReadWholeFile(Name), "abc");
  }
}

// The steps an open takes beyond open(2) and the share check, by what it is
// for: a reader asks the file's status once (a directory is refused), a
// writer that truncates asks its size once, and the sequential hint goes
// only to a descriptor that reads a file past the first read-ahead. Each
// open's type is what GetFileType then tells without asking again.
TEST(CreateFileOnLinux, StatusAndHintAreAskedOnlyWhereTheyCount) {
  TTempDir Dir;
  const std::string Small = Dir.File("small"), Large = Dir.File("large");
  WriteWholeFile(Small, std::string(4096, 's'));
  WriteWholeFile(Large, std::string(1 << 20, 'l'));
  const struct {
    const char* Step;
    const std::string& Name;
    DWORD Access, Share, Disposition;
    uint64_t Fstats, Fadvises, FstatsOfType;
  } Cases[] = {
      {"reader of a small file", Small, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 1, 0, 0},
      {"reader of a large file", Large, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 1, 1, 0},
      {"writer that truncates", Large, GENERIC_WRITE, 0, CREATE_ALWAYS, 1, 0, 0},
      {"writer that appends", Small, GENERIC_WRITE, 0, OPEN_ALWAYS, 0, 0, 1},
      {"reader and writer, size not asked", Small, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0, 1, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Step);
    const uint64_t Fstats = sys::CallCount(sys::Op::Fstat), Fadvises = sys::CallCount(sys::Op::Fadvise);
    const HANDLE H = Open(C.Name, C.Access, C.Share, C.Disposition, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
    EXPECT_EQ(sys::CallCount(sys::Op::Fstat) - Fstats, C.Fstats);
    EXPECT_EQ(sys::CallCount(sys::Op::Fadvise) - Fadvises, C.Fadvises);
    EXPECT_EQ(GetFileType(H), FILE_TYPE_DISK);
    EXPECT_EQ(sys::CallCount(sys::Op::Fstat) - Fstats, C.Fstats + C.FstatsOfType);
    EXPECT_TRUE(CloseHandle(H));
  }
  // A directory is refused either way, by the status query or by open(2).
  for (const DWORD Access : {GENERIC_READ, GENERIC_WRITE}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(Dir.Path(), Access, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
}

// A file system that refuses O_DIRECT (EINVAL) still opens the file, through
// the cache; no name at all is an invalid parameter.
TEST(CreateFileOnLinux, UnbufferedOpenFallsBackWhereDirectIsRefused) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  const uint64_t Opens = sys::CallCount(sys::Op::Open);
  {
    sys::ScopedFault Fault({sys::Op::Open, 1, EINVAL});
    const HANDLE H = Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
    EXPECT_EQ(fcntl(H, F_GETFL) & O_DIRECT, 0);
    char Buf[8] = {};
    DWORD Got = 0;
    EXPECT_TRUE(ReadFile(H, Buf, sizeof Buf, &Got, nullptr));
    EXPECT_EQ(std::string(Buf, Got), "abc");
    EXPECT_TRUE(CloseHandle(H));
  }
  EXPECT_EQ(sys::CallCount(sys::Op::Open), Opens + 2);
  {
    // Without FILE_FLAG_NO_BUFFERING an EINVAL is the open's own failure.
    sys::ScopedFault Fault({sys::Op::Open, 1, EINVAL});
    EXPECT_EQ(Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// close(2) that reports EINTR has released the descriptor all the same: the
// close succeeded, and a retry could close a descriptor given to another file.
TEST(CreateFileOnLinux, CloseInterruptedIsAClose) {
  TTempDir Dir;
  const HANDLE H = Open(Dir.File("f"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_TRUE(HandleIsFile(H));
  const uint64_t Closes = sys::CallCount(sys::Op::Close);
  {
    sys::ScopedFault Fault({sys::Op::Close, 1, EINTR});
    EXPECT_TRUE(CloseHandle(H));
  }
  EXPECT_EQ(sys::CallCount(sys::Op::Close), Closes + 1);
  // The seam made no close, so the descriptor is still this process's.
  EXPECT_EQ(::close(H), 0);
}

TEST(CreateFileOnLinux, EintrIsRetriedAtEveryStep) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  for (sys::Op Step : {sys::Op::Open, sys::Op::Fstat, sys::Op::FcntlLock, sys::Op::Ftruncate, sys::Op::Fdatasync,
                       sys::Op::Fadvise}) {
    SCOPED_TRACE(static_cast<int>(Step));
    sys::ScopedFault Fault({Step, 1, EINTR, 0, 3});
    const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING);
    EXPECT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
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
// these locks opens the file unchecked and holding nothing, except when
// marks or the guard cannot be let go (the open is refused, or every later
// open would wait for them); any other error refuses the open. Either way no
// lock stays behind to hold off the next opener. The calls, in order: the
// marks and one look, without the guard; beside another open, those marks
// let go, then under the guard the guard, the marks, one look, a look per
// state and the guard let go.
TEST(CreateFileOnLinux, FailedLockCallAnywhereInTheShareCheck) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abc");
  const struct {
    const char* Step;
    DWORD Access, Share;
    bool BesideAReader;
    int Calls;
    std::vector<int> LetGo;  // the calls that let locks go
  } Cases[] = {
      // A write-only descriptor marks with a write lock, a read-only one with a
      // read lock; alone, an open makes its mark and one look. Beside a
      // reader, it lets its mark go (3), and under the guard (4) marks, finds
      // the reader's mark, looks on either side of its set, and lets the
      // guard go (9).
      {"writer alone", GENERIC_WRITE, 0, false, 2, {}},
      {"reader alone", GENERIC_READ, FILE_SHARE_READ, false, 2, {}},
      {"reader beside a reader", GENERIC_READ, FILE_SHARE_READ, true, 9, {3, 9}},
  };
  const auto OpenHolder = [&] { return Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Step);
    HANDLE Holder = C.BesideAReader ? OpenHolder() : INVALID_HANDLE_VALUE;
    const uint64_t Before = sys::CallCount(sys::Op::FcntlLock);
    const HANDLE Plain = Open(Name, C.Access, C.Share, OPEN_EXISTING);
    ASSERT_EQ(static_cast<int>(sys::CallCount(sys::Op::FcntlLock) - Before), C.Calls);
    ASSERT_TRUE(HandleIsFile(Plain));
    CloseHandle(Plain);
    for (int Err : {ENOLCK, EOPNOTSUPP, EINVAL, EIO}) {
      for (int Nth = 1; Nth <= C.Calls; ++Nth) {
        SCOPED_TRACE(testing::Message() << "errno " << Err << " at call " << Nth);
        const uint64_t Closes = sys::CallCount(sys::Op::Close);
        HANDLE H;
        {
          sys::ScopedFault Fault({sys::Op::FcntlLock, Nth, Err});
          H = Open(Name, C.Access, C.Share, OPEN_EXISTING);
        }
        const DWORD Code = GetLastError();
        const bool LetsGo = std::find(C.LetGo.begin(), C.LetGo.end(), Nth) != C.LetGo.end();
        if (Err != EIO && !LetsGo) {
          EXPECT_TRUE(HandleIsFile(H)) << SysErrorMessage(Code);
        } else {
          EXPECT_EQ(H, INVALID_HANDLE_VALUE);
          EXPECT_NE(Code, ERROR_SUCCESS);
          EXPECT_NE(Code, ERROR_SHARING_VIOLATION);
          if (Err == EIO) {
            EXPECT_EQ(Code, ERROR_IO_DEVICE);
          }
          EXPECT_EQ(sys::CallCount(sys::Op::Close), Closes + 1);
        }
        if (HandleIsFile(H)) CloseHandle(H);
        if (HandleIsFile(Holder)) CloseHandle(Holder);
        ASSERT_FALSE(AnyLockOn(Name));  // else the next open could wait for good
        const HANDLE Next = Open(Name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        EXPECT_TRUE(HandleIsFile(Next)) << SysErrorMessage(GetLastError());
        CloseHandle(Next);
        if (C.BesideAReader) Holder = OpenHolder();
      }
    }
    if (HandleIsFile(Holder)) CloseHandle(Holder);
  }
}

// Another program's POSIX lock over the whole file (lockf, fcntl F_SETLK)
// covers the share check's offsets too. It is no share mode, so it neither
// holds an open up nor refuses it: the open goes ahead unchecked, leaves no
// lock of its own, and once the lock is gone share modes apply again.
TEST(CreateFileOnLinux, ForeignPosixLockIsNoShareModeAndNeverWaitedFor) {
  TTempDir Dir;
  const std::string Name = Dir.File("locked");
  WriteWholeFile(Name, "abc");
  struct TArgs {
    DWORD Access, Share;
  };
  const TArgs Opens[] = {{GENERIC_READ, FILE_SHARE_READ}, {GENERIC_WRITE, 0}, {GENERIC_READ | GENERIC_WRITE, 0}};
  for (const short Type : {short{F_WRLCK}, short{F_RDLCK}}) {
    SCOPED_TRACE(Type == F_WRLCK ? "write lock" : "read lock");
    int Locked[2], Release[2];
    ASSERT_EQ(pipe(Locked), 0);
    ASSERT_EQ(pipe(Release), 0);
    const pid_t Pid = fork();
    if (Pid == 0) {
      // The other program: locks the whole file and holds it until told.
      close(Locked[0]);
      close(Release[1]);
      const int Fd = ::open(Name.c_str(), Type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock L {};
      L.l_type = Type;
      L.l_whence = SEEK_SET;  // l_start 0, l_len 0: to the last offset
      char Byte = fcntl(Fd, F_SETLK, &L) == 0 ? 'y' : 'n';
      if (write(Locked[1], &Byte, 1) != 1) EndChild(1);
      static_cast<void>(read(Release[0], &Byte, 1));
      EndChild(0);
    }
    close(Locked[1]);
    close(Release[0]);
    char Byte = 0;
    ASSERT_EQ(read(Locked[0], &Byte, 1), 1);
    ASSERT_EQ(Byte, 'y');
    for (const TArgs A : Opens) {
      SCOPED_TRACE(A.Access);
      // Two opens that deny each other both get in while the lock is there.
      const HANDLE First = Open(Name, A.Access, A.Share, OPEN_EXISTING);
      EXPECT_TRUE(HandleIsFile(First)) << SysErrorMessage(GetLastError());
      const HANDLE Second = Open(Name, A.Access, A.Share, OPEN_EXISTING);
      EXPECT_TRUE(HandleIsFile(Second)) << SysErrorMessage(GetLastError());
      if (HandleIsFile(First)) CloseHandle(First);
      if (HandleIsFile(Second)) CloseHandle(Second);
    }
    close(Release[1]);
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    close(Locked[0]);
    EXPECT_FALSE(AnyLockOn(Name));
    const HANDLE Holder = Open(Name, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_TRUE(HandleIsFile(Holder));
    EXPECT_EQ(Open(Name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(Holder);
  }
}

// An open file description lock over the whole file cannot be told from a
// share decision in progress, but none takes seconds: the open waits for a
// while and then goes ahead unchecked.
TEST(CreateFileOnLinux, GuardHeldForSecondsIsNotWaitedForWithoutBound) {
  TTempDir Dir;
  const std::string Name = Dir.File("held");
  WriteWholeFile(Name, "abc");
  const int Fd = ::open(Name.c_str(), O_RDWR | O_CLOEXEC);
  struct flock L {};
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(Fd, F_OFD_SETLK, &L), 0);
  const HANDLE H = Open(Name, GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
  if (HandleIsFile(H)) CloseHandle(H);
  ::close(Fd);
  EXPECT_FALSE(AnyLockOn(Name));
}

// ------------------------------------------------------------ what a descriptor carries

TEST(CreateFileOnLinux, DescriptorIsCloseOnExecWithTheAccessAskedFor) {
  TTempDir Dir;
  const struct {
    DWORD Access;
    int Mode;
  } Cases[] = {{GENERIC_READ, O_RDONLY}, {GENERIC_WRITE, O_WRONLY}, {GENERIC_READ | GENERIC_WRITE, O_RDWR}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Access);
    const HANDLE H = Open(Dir.File("f"), C.Access, 0, OPEN_ALWAYS);
    ASSERT_TRUE(HandleIsFile(H));
    EXPECT_NE(fcntl(H, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(H, F_GETFL) & O_ACCMODE, C.Mode);
    CloseHandle(H);
  }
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

TEST(CreateFileOnLinux, UnbufferedOpenEmptiesTheFilesCache) {
  TTempDir Dir;
  if (OnTmpfs(Dir.Path())) GTEST_SKIP() << "tmpfs keeps files in the cache they live in";
  const std::string Name = Dir.File("cached");
  const size_t Size = 1 << 20;
  WriteWholeFile(Name, std::string(Size, 'c'));  // dirty pages, not even written yet
  ASSERT_GT(ResidentPages(Name, Size), 0);

  const HANDLE H = Open(Name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_TRUE(HandleIsFile(H));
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

// ------------------------------------------------------------ the size an open found

// A reader's first GetFileSize takes the size its open found, where no open
// that keeps to the share modes can change it: the handle cannot write, it
// denies writing, and the share check was made. Every other handle, and every
// later call, asks the system.
namespace {

TEST(CreateFileOnLinux, FirstSizeOfAReaderThatDeniesWritingIsTheOpensOwn) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "abcde");
  const struct {
    const char* Step;
    DWORD Access, Share;
    bool Unchecked;  // the lock calls fail: the open goes ahead without the share check
    bool FirstTaken;
  } Cases[] = {
      {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, false, true},
      {"reader sharing nothing", GENERIC_READ, 0, false, true},
      {"reader sharing writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false, false},
      {"reader and writer", GENERIC_READ | GENERIC_WRITE, 0, false, false},
      {"writer", GENERIC_WRITE, 0, false, false},
      {"reader without the share check", GENERIC_READ, FILE_SHARE_READ, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Step);
    HANDLE H;
    {
      std::optional<sys::ScopedFault> Fault;
      if (C.Unchecked) Fault.emplace(sys::TFault{sys::Op::FcntlLock, 1, ENOLCK});
      H = Open(Name, C.Access, C.Share, OPEN_EXISTING);
    }
    ASSERT_TRUE(HandleIsFile(H)) << GetLastError();
    // A program that ignores share modes makes the file longer meanwhile.
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "fg", 2), 2);
    ::close(Fd);
    for (const DWORD Want : {C.FirstTaken ? 5u : 7u, 7u}) {
      const uint64_t Before = sys::CallCount(sys::Op::Fstat);
      DWORD High = 1;
      EXPECT_EQ(GetFileSize(H, &High), Want);
      EXPECT_EQ(High, 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
      EXPECT_EQ(sys::CallCount(sys::Op::Fstat) - Before, Want == 5u ? 0u : 1u);
    }
    CloseHandle(H);
    // A new handle on the number does not inherit the size.
    H = Open(Name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(HandleIsFile(H));
    EXPECT_EQ(GetFileSize(H, nullptr), 7u);
    CloseHandle(H);
    ASSERT_EQ(::truncate(Name.c_str(), 5), 0);
  }
}

}  // namespace
