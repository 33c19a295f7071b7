// CreateFileA as both back ends answer it: the codes of its failures, what
// CREATE_ALWAYS leaves, shares let go at CloseHandle, and the arguments the
// layer remembers per handle. (Share modes: ShareModeTest.cpp; the Linux back
// end's own steps and locks: linux/CreateFileOnLinuxTest.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "OverlappedRig.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

HANDLE Open(const std::string& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Flags = 0) {
  return CreateFileA(Name.c_str(), Access, Share, nullptr, Disposition, Flags, 0);
}

// ------------------------------------------------------------ failures and their codes

// (An overlong name: linux/CreateFileOnLinuxTest.cpp.) A file taken for a
// directory is a missing path to Windows; the Linux back end keeps ENOTDIR's
// cause in ERROR_DIRECTORY, which the face's category takes back to
// std::errc::not_a_directory.
TEST(CreateFileA, FailuresGiveTheirWin32Codes) {
  TTempDir Dir;
#ifdef _WIN32
  constexpr DWORD kNotADirectory = ERROR_PATH_NOT_FOUND;
#else
  constexpr DWORD kNotADirectory = ERROR_DIRECTORY;
#endif
  WriteWholeFile(Dir.File("file"), "x");
  struct TCase {
    std::string Name;
    DWORD Access, Disposition, Code;
  };
  const TCase Cases[] = {
      {Dir.File("missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {Dir.File("nodir/missing"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {Dir.File("nodir/new"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {Dir.File("file/below"), GENERIC_READ, OPEN_EXISTING, kNotADirectory},
      {Dir.File("file"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      // A directory is not a file, whichever way it is asked for.
      {Dir.Path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {Dir.Path(), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {Dir.File("file"), GENERIC_READ, 77, ERROR_INVALID_PARAMETER},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(C.Name, C.Access, FILE_SHARE_READ, C.Disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), C.Code) << SysErrorMessage(GetLastError());
  }
}

// ------------------------------------------------------------ what an open leaves

TEST(CreateFileA, CreateAlwaysEmptiesAnExistingFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, std::string(10000, 'z'));
  const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_TRUE(HandleIsFile(H));
  DWORD High = 7;
  EXPECT_EQ(GetFileSize(H, &High), 0u);
  EXPECT_EQ(High, 0u);
  CloseHandle(H);
  EXPECT_EQ(ReadWholeFile(Name), "");
}

// An open that may create tells whether it did: ERROR_ALREADY_EXISTS after
// a success on a file that was there, ERROR_SUCCESS after creating one.
TEST(CreateFileA, AnOpenThatMayCreateTellsWhetherTheFileExisted) {
  TTempDir Dir;
  for (const DWORD Disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
    SCOPED_TRACE(Disposition);
    const std::string Name = Dir.File(Disposition == CREATE_ALWAYS ? "create-always" : "open-always");
    for (const DWORD Want : {ERROR_SUCCESS, ERROR_ALREADY_EXISTS}) {
      SetLastError(ERROR_INVALID_PARAMETER);
      const HANDLE H = Open(Name, GENERIC_WRITE, 0, Disposition);
      ASSERT_TRUE(HandleIsFile(H));
      EXPECT_EQ(GetLastError(), Want);
      CloseHandle(H);
    }
  }
}

// Append access alone (FILE_GENERIC_WRITE without FILE_WRITE_DATA, as an
// appending writer opens): every write lands at the end of the file as it is
// then, whatever the file pointer or the request's position says, and the
// handle can be flushed to the device.
TEST(CreateFileA, AppendAccessAloneWritesAtTheEnd) {
  TTempDir Dir;
  const DWORD Access = FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA);
  for (const bool Overlapped : {false, true}) {
    SCOPED_TRACE(Overlapped ? "overlapped" : "synchronous");
    const std::string Name = Dir.File(Overlapped ? "ov" : "sync");
    WriteWholeFile(Name, "start");
    const HANDLE H = Open(Name, Access, 0, OPEN_ALWAYS, Overlapped ? FILE_FLAG_OVERLAPPED : 0);
    ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
    TRecords Records;
    for (const char* Piece : {"-one", "-two"}) {
      DWORD Count = 0;
      if (Overlapped) {
        OVERLAPPED Ov = Records.At(0);  // asks for the start of the file
        if (!WriteFile(H, Piece, 4, nullptr, &Ov)) {
          ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        }
        ASSERT_TRUE(GetOverlappedResult(H, &Ov, &Count, TRUE)) << SysErrorMessage(GetLastError());
      } else {
        LONG High = 0;
        SetFilePointer(H, 0, &High, FILE_BEGIN);
        ASSERT_TRUE(WriteFile(H, Piece, 4, &Count, nullptr)) << SysErrorMessage(GetLastError());
      }
      EXPECT_EQ(Count, 4u);
    }
    EXPECT_TRUE(FlushFileBuffers(H)) << SysErrorMessage(GetLastError());
    CloseHandle(H);
    EXPECT_EQ(ReadWholeFile(Name), "start-one-two");
  }
}

// The writer's way: unbuffered overlapped blocks, several in flight, then the
// next open that shares nothing. On Linux, io_uring keeps its own reference to
// the file a moment after a completion; the share marks still go at
// CloseHandle, so that open gets in at once.
TEST(CreateFileA, SharesAreLetGoAtCloseHandleAfterOverlappedRequests) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  constexpr DWORD kBlock = 1 << 16;
  // Unbuffered transfers take memory aligned to the sector.
  const std::unique_ptr<char[]> Memory(new char[kBlock + 4096]);
  char* const Data = Memory.get() + (4096 - reinterpret_cast<uintptr_t>(Memory.get()) % 4096) % 4096;
  memset(Data, 'o', kBlock);
  TRecords Records;
  OVERLAPPED Ov[4];
  for (OVERLAPPED& O : Ov) O = Records.At(0);
  for (int Round = 0; Round < 2000; ++Round) {
    const HANDLE W = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING);
    ASSERT_TRUE(HandleIsFile(W));
    for (int I = 0; I < 4; ++I) {
      Ov[I].Offset = I * kBlock;
      DWORD Count = 0;
      if (!WriteFile(W, Data, kBlock, &Count, &Ov[I])) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      }
    }
    for (OVERLAPPED& O : Ov) {
      DWORD Count = 0;
      ASSERT_TRUE(GetOverlappedResult(W, &O, &Count, TRUE));
      ASSERT_EQ(Count, kBlock);
    }
    CloseHandle(W);
    const HANDLE R = Open(Name, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_TRUE(HandleIsFile(R)) << "round " << Round << ": " << SysErrorMessage(GetLastError());
    CloseHandle(R);
  }
}

// ------------------------------------------------------------ what the layer remembers

TEST(HandleInfo, RemembersEachHandlesArgumentsUntilClosed) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  const DWORD Flags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED;
  const HANDLE H = Open(Name, GENERIC_WRITE, 0, CREATE_ALWAYS, Flags);
  ASSERT_TRUE(HandleIsFile(H));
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

}  // namespace
