// The file reader on real files, synchronous and asynchronous, on both back
// ends; the release test and the sector-size query with faked values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

namespace {

const char* ModeName(bool Async) { return Async ? "async" : "sync"; }

// Fakes the release and the sector size for one test, and puts them back.
class TFakedSystem {
 public:
  TFakedSystem() = default;
  ~TFakedSystem() {
    Win32Platform = FPlatform;
    Win32MajorVersion = FMajor;
    Win32MinorVersion = FMinor;
    OverrideBytesPerSector(0);
  }
  TFakedSystem(const TFakedSystem&) = delete;
  TFakedSystem& operator=(const TFakedSystem&) = delete;

  static void Release(DWORD Platform, DWORD Major, DWORD Minor) {
    Win32Platform = Platform;
    Win32MajorVersion = Major;
    Win32MinorVersion = Minor;
  }

 private:
  DWORD FPlatform = Win32Platform;
  DWORD FMajor = Win32MajorVersion;
  DWORD FMinor = Win32MinorVersion;
};

class CachedFileReaderTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("in.txt");
  TFakedSystem System;
};

// Consumes all but Keep of the unread bytes, checking them against the
// pattern from *At on, and moves *At past what was consumed.
void Consume(TCachedFileReader& R, int32_t Keep, int64_t* At) {
  const int32_t Take = R.Remaining > Keep ? R.Remaining - Keep : 0;
  EXPECT_EQ(PatternBreak(R.Cursor, Take, *At), -1)
      << "at " << *At;
  R.Cursor += Take;
  R.Remaining -= Take;
  *At += Take;
}

struct TReleaseCase {
  DWORD Platform, Major, Minor;
  bool NT61OrLater;
};

TEST_P(CachedFileReaderTest, ReleaseTestIsTrueFromNT61On) {
  for (const TReleaseCase C : {TReleaseCase{0, 10, 0, false}, TReleaseCase{1, 4, 90, false},
                               TReleaseCase{2, 5, 2, false}, TReleaseCase{2, 6, 0, false},
                               TReleaseCase{2, 6, 1, true}, TReleaseCase{2, 6, 2, true},
                               TReleaseCase{2, 7, 0, true}, TReleaseCase{2, 10, 0, true},
                               TReleaseCase{3, 0, 0, true}}) {
    TFakedSystem::Release(C.Platform, C.Major, C.Minor);
    EXPECT_EQ(TCachedFileReader::IsNT61OrLater(), C.NT61OrLater)
        << "platform " << C.Platform << ", " << C.Major << "." << C.Minor;
  }
}

#ifdef _WIN32
// A drive letter that names no drive here ("" when every letter is taken).
std::string AbsentDrive() {
  const DWORD Drives = GetLogicalDrives();
  for (int Letter = 25; Letter >= 0; --Letter)
    if ((Drives & (DWORD{1} << Letter)) == 0) return std::string(1, static_cast<char>('A' + Letter)) + ":\\";
  return "";
}
#endif

// The volume asked is the one that holds the file, at the folder where it is
// mounted (a drive's root, "C:\", on Windows; "/" or the mount point on
// Linux), whatever folders of the name are missing. A relative name is taken
// from the current directory; a network name names no volume here.
TEST_P(CachedFileReaderTest, SectorSizeOfTheVolumeThatHoldsTheFile) {
  OverrideBytesPerSector(512);
  struct TCase {
    const char* What;
    std::string FileName;
    int32_t SectorSize;
  };
  const TCase Cases[] = {
      {"a file", Name, 512},
      {"a relative name", "in-the-current-directory.txt", 512},
      {"a missing folder", Dir.File("missing/in.txt"), 512},
      {"a missing relative folder", "no-such-dir-h4/in.txt", 512},
#ifdef _WIN32
      {"a drive that is not there", AbsentDrive() + "in.txt", 0},
#endif
      {"a network name", "\\\\server\\share\\in.txt", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.What) + ": " + C.FileName);
    EXPECT_EQ(TCachedFileReader::GetSectorSize(C.FileName), C.SectorSize);
  }
}

// The name that reaches the system: a drive root keeps its backslash ("C:\",
// not "C:", which names the drive's current folder and which some systems
// answer alike), and a Linux directory its slash.
TEST_P(CachedFileReaderTest, TheSectorSizeIsAskedOfTheRootWithItsSeparator) {
  char Cwd[1024] = {};
#ifdef _WIN32
  ASSERT_GT(GetCurrentDirectoryA(sizeof Cwd, Cwd), 2u);
  char Full[1024] = {};
  ASSERT_GT(GetFullPathNameA(Name.c_str(), sizeof Full, Full, nullptr), 2u);
  const struct {
    std::string FileName, Root;
  } Cases[] = {
      {Name, std::string(1, Full[0]) + ":\\"},
      {"relative.txt", std::string(1, Cwd[0]) + ":\\"},
  };
  // (A drive that is not there has no volume to ask: whether the system's
  // GetVolumePathNameA names its root or refuses it differs between systems,
  // and either way its sector size is 0, which the table above pins.)
#else
  ASSERT_NE(getcwd(Cwd, sizeof Cwd), nullptr);
  // A Linux volume is the mount point of the file's folder, found here by
  // walking up until the device changes; it is asked with its slash.
  const auto MountPoint = [](std::string Folder) {
    struct stat Here {}, Up {};
    while (Folder != "/") {
      const size_t Slash = Folder.find_last_of('/');
      const std::string Parent = Slash == 0 ? "/" : Folder.substr(0, Slash);
      if (stat(Folder.c_str(), &Here) != 0 || stat(Parent.c_str(), &Up) != 0 || Here.st_dev != Up.st_dev) break;
      Folder = Parent;
    }
    return Folder == "/" ? Folder : Folder + "/";
  };
  const struct {
    std::string FileName, Root;
  } Cases[] = {
      {Name, MountPoint(Dir.Path())},
      {"relative.txt", MountPoint(Cwd)},
      {"/in-the-root.txt", "/"},
  };
#endif
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.FileName);
    const uint64_t Before = sys::CallCount(seam::SectorQueryCall());
    TCachedFileReader::GetSectorSize(C.FileName);
    EXPECT_GT(sys::CallCount(seam::SectorQueryCall()), Before);
    EXPECT_EQ(LastSectorQueryRoot(), C.Root);
  }
}

struct TFlagsCase {
  const char* What;
  bool Async;
  DWORD Major, Minor;     // of NT
  DWORD FakedSectorSize;  // 0: the real device's
  DWORD Flags;
  int32_t WorkerSectorSize;
  bool Queried;  // whether the sector size was asked for
};

// Unbuffered reads only in asynchronous mode, only before NT 6.1, and only
// with a sector size that page-aligned blocks satisfy. Every case reads a
// file of two blocks and a part block through to its end.
TEST_P(CachedFileReaderTest, OpenChoosesTheFlagsByModeReleaseAndSectorSize) {
  constexpr int64_t kFileSize = 2 * BlockSize + 1000;
  WriteWholeFile(Name, Pattern(kFileSize));
  for (const TFlagsCase C : {
           TFlagsCase{"sync", false, 6, 0, 512, 0x08000000, 0, false},
           TFlagsCase{"async NT 10.0", true, 10, 0, 512, 0x48000000, 0, false},
           TFlagsCase{"async NT 6.1", true, 6, 1, 512, 0x48000000, 0, false},
           TFlagsCase{"async NT 6.0, 512", true, 6, 0, 512, 0x68000000, 512, true},
           TFlagsCase{"async NT 6.0, 4096", true, 6, 0, 4096, 0x68000000, 4096, true},
           TFlagsCase{"async NT 6.0, 8192", true, 6, 0, 8192, 0x48000000, 0, true},
       }) {
    SCOPED_TRACE(C.What);
    TFakedSystem::Release(VER_PLATFORM_WIN32_NT, C.Major, C.Minor);
    OverrideBytesPerSector(C.FakedSectorSize);
    const uint64_t QueriesBefore = sys::CallCount(seam::SectorQueryCall());
    TCachedFileReader R;
    R.Open(Name, C.Async);
    EXPECT_EQ(sys::CallCount(seam::SectorQueryCall()) != QueriesBefore, C.Queried);
    TCreateFileCall Info;
    ASSERT_TRUE(QueryHandleInfo(R.Handle, Info));
    EXPECT_EQ(Info.DesiredAccess, GENERIC_READ);
    EXPECT_EQ(Info.ShareMode, FILE_SHARE_READ);
    EXPECT_EQ(Info.CreationDisposition, OPEN_EXISTING);
    EXPECT_EQ(Info.FlagsAndAttributes, C.Flags);
    EXPECT_EQ(R.FileSize, kFileSize);
    if (C.Async) {
      auto* Worker = dynamic_cast<TWinFileBufferFThread*>(R.Worker);
      ASSERT_NE(Worker, nullptr);
      EXPECT_TRUE(Worker->Owned);
      EXPECT_EQ(Worker->Handle, R.Handle);
      EXPECT_EQ(Worker->SectorSize, C.WorkerSectorSize);
    } else {
      EXPECT_EQ(R.Worker, nullptr);
    }
    int64_t At = 0;
    for (int Flushes = 0; !R.Finishing && Flushes < 3; ++Flushes) {
      Consume(R, 0, &At);
      R.Flush();
    }
    EXPECT_TRUE(R.Finishing);
    Consume(R, 0, &At);
    EXPECT_EQ(At, kFileSize);
    R.Done();
  }
}

// A sector size that cannot be asked for is unknown: the reader before NT 6.1
// then reads through the cache, as for a network name.
TEST_P(CachedFileReaderTest, AFailedSectorQueryOnNT60ReadsThroughTheCache) {
  WriteWholeFile(Name, Pattern(BlockSize + 10));
  TFakedSystem::Release(VER_PLATFORM_WIN32_NT, 6, 0);
  {
    sys::ScopedFault Fault(seam::Fail(seam::SectorQueryCall(), 1, seam::TCause::IoError));
    EXPECT_EQ(TCachedFileReader::GetSectorSize(Name), 0);
  }
  sys::ScopedFault Fault(seam::Fail(seam::SectorQueryCall(), 1, seam::TCause::IoError));
  TCachedFileReader R;
  R.Open(Name, true);
  TCreateFileCall Info;
  ASSERT_TRUE(QueryHandleInfo(R.Handle, Info));
  EXPECT_EQ(Info.FlagsAndAttributes, 0x48000000u);
  auto* Worker = dynamic_cast<TWinFileBufferFThread*>(R.Worker);
  ASSERT_NE(Worker, nullptr);
  EXPECT_EQ(Worker->SectorSize, 0);
  int64_t At = 0;
  Consume(R, 0, &At);
  R.Flush();
  EXPECT_TRUE(R.Finishing);
  Consume(R, 0, &At);
  EXPECT_EQ(At, BlockSize + 10);
  R.Done();
}

uint64_t PositionOf(const TWinFileBufferFThread& W) {
  return (static_cast<uint64_t>(W.Overlapped.OffsetHigh) << 32) | W.Overlapped.Offset;
}

// The sector size the system itself reports for the volume of a full path:
// its drive's root on Windows, the folder that holds the file on Linux.
int32_t DeviceSectorSize(const std::string& FullPath) {
#ifdef _WIN32
  const std::string Root = FullPath.substr(0, 3);
#else
  const std::string Root = FullPath.substr(0, FullPath.find_last_of('/') + 1);
#endif
  DWORD SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0;
  if (!GetDiskFreeSpaceA(Root.c_str(), &SectorsPerCluster, &BytesPerSector, &FreeClusters, &TotalClusters))
    return 0;
  return static_cast<int32_t>(BytesPerSector);
}

// Before NT 6.1 an asynchronous reader of a local file reads around the
// system cache with the real device's sector size. Not every system refuses
// a misaligned unbuffered read (wine takes any), so what the reader asks is
// checked too: every request in whole sectors, from a sector boundary of the
// file, into memory aligned to a sector; and the file comes back whole, a
// file that ends inside a sector or on a block boundary alike.
TEST_P(CachedFileReaderTest, UnbufferedReadsOnNT60TakeWholeSectorsOfTheDevice) {
  TFakedSystem::Release(VER_PLATFORM_WIN32_NT, 6, 0);
  const int32_t Sector = DeviceSectorSize(ExpandFileName(Name));
  ASSERT_GT(Sector, 0) << "the system reports no sector size for " << Name;
#ifdef _WIN32
  EXPECT_EQ(Sector, 512) << "wine reports 512 bytes per sector";
#endif
  if (Sector > PageSize || (Sector & (Sector - 1)) != 0)
    GTEST_SKIP() << "a sector of " << Sector << " bytes is read through the cache";
  for (const int64_t Size : {3 * int64_t{BlockSize} + 1000, 2 * int64_t{BlockSize}}) {
    SCOPED_TRACE(testing::Message() << "a file of " << Size << " bytes");
    WriteWholeFile(Name, Pattern(Size));
    const uint64_t ReadsBefore = sys::CallCount(seam::ReadCall(true));
    TCachedFileReader R;
    R.Open(Name, true);
    TCreateFileCall Info;
    ASSERT_TRUE(QueryHandleInfo(R.Handle, Info));
    EXPECT_EQ(Info.FlagsAndAttributes, 0x68000000u);
    auto* Worker = dynamic_cast<TWinFileBufferFThread*>(R.Worker);
    ASSERT_NE(Worker, nullptr);
    EXPECT_EQ(Worker->SectorSize, Sector);
    const auto Aligned = [&](const void* P) { return reinterpret_cast<uintptr_t>(P) % Sector == 0; };
    int64_t At = 0;
    for (;;) {
      // The block just read, and the request now in flight.
      EXPECT_TRUE(Aligned(R.Block.Data)) << "at " << At;
      if (Worker->Pending != 0) {
        EXPECT_EQ(Worker->Pending % Sector, 0) << "at " << At;
        EXPECT_EQ(PositionOf(*Worker) % Sector, 0u) << "at " << At;
        EXPECT_TRUE(Aligned(Worker->Block.Data)) << "at " << At;
      }
      Consume(R, 0, &At);
      if (R.Finishing) break;
      R.Flush();
    }
    EXPECT_EQ(At, Size);
    // One read per block the file holds, and one that meets its end, unless
    // the last block came back short.
    EXPECT_EQ(sys::CallCount(seam::ReadCall(true)) - ReadsBefore, static_cast<uint64_t>(Size / BlockSize + 1));
    R.Done();
  }
}

// A network name: the query fails, so the file is asked for without
// unbuffered I/O (and here it does not exist).
TEST_P(CachedFileReaderTest, NetworkNameOnNT60IsOpenedThroughTheCache) {
  TFakedSystem::Release(VER_PLATFORM_WIN32_NT, 6, 0);
  OverrideBytesPerSector(512);
  const std::string Network = "\\\\server\\share\\in.txt";
  TCachedFileReader R;
  try {
    R.Open(Network, true);
    R.Done();
    ADD_FAILURE() << "a network name was opened";
  } catch (const EBrimsel& E) {
    EXPECT_EQ(E.Message(), "Cannot read file:\r" + Network);
  }
  EXPECT_EQ(LastCreateFileCall().FlagsAndAttributes, 0x48000000u);
}

TEST_P(CachedFileReaderTest, MissingFileFails) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileReader R;
    try {
      R.Open("missing-h4.txt", Async);
      R.Done();
      ADD_FAILURE() << "a missing file was opened";
    } catch (const EBrimsel& E) {
      EXPECT_EQ(E.Message(), "Cannot read file:\rmissing-h4.txt");
    }
    EXPECT_EQ(R.Handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(R.Worker, nullptr);
  }
}

TEST_P(CachedFileReaderTest, EmptyFileIsFinishedAtOnce) {
  WriteWholeFile(Name, "");
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileReader R;
    R.Open(Name, Async);
    EXPECT_TRUE(R.Finishing);
    EXPECT_EQ(R.Remaining, 0);
    EXPECT_EQ(R.FileSize, 0);
    EXPECT_EQ(R.FlushCount, 1);
    try {
      R.Flush();
      ADD_FAILURE() << "a finished reader flushed";
    } catch (const EBrimsel& E) {
      EXPECT_EQ(E.Message(), "Cannot flush, because reader is already finishing");
    }
    R.Done();
  }
}

// A file past 4 GiB (sparse, so it costs nothing) has its size's high half:
// 4 GiB + 4097 bytes, which the low half alone would make 4097.
TEST_P(CachedFileReaderTest, FileSizeBeyond4GiBKeepsItsHighHalf) {
  constexpr int64_t kSize = 4294967296 + 4097;
  WriteSparseFile(Name, kSize);
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileReader R;
    R.Open(Name, Async);
    EXPECT_EQ(R.FileSize, 4294971393);
    EXPECT_EQ(R.Remaining, 262144);
    EXPECT_FALSE(R.Finishing);
    R.Done();
  }
}

// Two whole blocks: both come with Finishing False; the flush after them
// reads nothing and delivers only the bytes carried over.
TEST_P(CachedFileReaderTest, FileOfExactlyTwoBlocks) {
  WriteWholeFile(Name, Pattern(2 * BlockSize));
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileReader R;
    R.Open(Name, Async);
    int64_t At = 0;
    EXPECT_EQ(R.Remaining, BlockSize);
    EXPECT_FALSE(R.Finishing);
    Consume(R, 0, &At);
    R.Flush();
    EXPECT_EQ(R.Remaining, BlockSize);
    EXPECT_FALSE(R.Finishing);
    Consume(R, 5, &At);
    R.Flush();
    EXPECT_TRUE(R.Finishing);
    EXPECT_EQ(R.Remaining, 5);
    Consume(R, 0, &At);
    EXPECT_EQ(At, 2 * BlockSize);
    R.Done();
  }
}

// The benchmark's file, read with a few bytes left unread at every flush:
// 410 full blocks, then 166,960 bytes with which Finishing becomes True.
TEST_P(CachedFileReaderTest, BenchmarkFileWithTailsCarriedAcrossBlocks) {
  constexpr int64_t kFileSize = 107646000;
  WriteWholeFile(Name, Pattern(kFileSize));
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(ModeName(Async));
    TCachedFileReader R;
    R.Open(Name, Async);
    EXPECT_EQ(R.FileSize, kFileSize);
    int64_t At = 0;
    int32_t Keep = 0;
    while (!R.Finishing) {
      Keep = (Keep + 1) % 13;
      Consume(R, Keep, &At);
      R.Flush();
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(R.FlushCount, 411);
    EXPECT_EQ(R.Remaining, Keep + 166960);
    Consume(R, 0, &At);
    EXPECT_EQ(At, kFileSize);
    R.Done();
  }
}

// Done right after Open completes the read-ahead before the file is closed.
TEST_P(CachedFileReaderTest, DoneRightAfterOpenOnALongFile) {
  WriteWholeFile(Name, Pattern(4 * BlockSize));
  TCachedFileReader R;
  const uint64_t ReadsBefore = sys::CallCount(seam::ReadCall(true));
  R.Open(Name, true);
  const HANDLE Handle = R.Handle;
  R.Done();
  EXPECT_EQ(sys::CallCount(seam::ReadCall(true)) - ReadsBefore, 2u);
  TCreateFileCall Info;
  EXPECT_FALSE(QueryHandleInfo(Handle, Info)) << "Done left the file open";
  EXPECT_TRUE(R.FileName.empty());
}

// While a reader has the file open, other readers may open it, writers not.
TEST_P(CachedFileReaderTest, OtherReadersMayOpenTheFileWritersNot) {
  WriteWholeFile(Name, Pattern(1000));
  TCachedFileReader R;
  R.Open(Name, true);
  TCachedFileReader Other;
  EXPECT_NO_THROW(Other.Open(Name, true));
  Other.Done();
  TCachedFileWriter W;
  EXPECT_THROW(W.Open(Name, false), EBrimsel);
  R.Done();
  EXPECT_EQ(ReadWholeFile(Name), Pattern(1000));
}

// A read error surfaces at the flush that waits for the read, and again when
// Done completes it; Done still closes the file. A failed first read fails
// Open, which then leaves nothing open. Synchronous mode raises the error too
// instead of taking it for the end of the file.
struct TReadFaultCase {
  bool Async;
  int32_t FailedRead;  // 1: the first read, inside Open
};

TEST_P(CachedFileReaderTest, ReadErrorIsRaisedWhereTheReadIsWaitedFor) {
  WriteWholeFile(Name, Pattern(3 * BlockSize));
  const DWORD Code = seam::Raised(seam::TCause::IoError);
  for (const TReadFaultCase C : {TReadFaultCase{true, 1}, TReadFaultCase{true, 2}, TReadFaultCase{true, 3},
                                 TReadFaultCase{false, 1}, TReadFaultCase{false, 2}}) {
    for (const seam::TFailWhen When : seam::FailWhens(C.Async)) {
      SCOPED_TRACE(testing::Message() << ModeName(C.Async) << ", read " << C.FailedRead << ", "
                                      << seam::WhenName(When));
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(C.Async), C.FailedRead, seam::TCause::IoError, 1, When));
      TCachedFileReader R;
      if (C.FailedRead == 1) {
        EXPECT_THROW(R.Open(Name, C.Async), EOSError);
        EXPECT_EQ(R.Handle, INVALID_HANDLE_VALUE);
        TCreateFileCall Info;
        EXPECT_FALSE(QueryHandleInfo(LastCreateFileCall().Result, Info)) << "a failed Open left the file open";
        continue;
      }
      R.Open(Name, C.Async);
      const HANDLE Handle = R.Handle;
      // Read N is waited for (or made) by the caller's flush N - 1 in either
      // mode: Open takes read 1, and with read-ahead starts read 2.
      const int32_t FailingFlush = C.FailedRead - 1;
      for (int32_t Flush = 1; Flush < FailingFlush; ++Flush) {
        R.Cursor += R.Remaining;
        R.Remaining = 0;
        ASSERT_NO_THROW(R.Flush());
      }
      R.Cursor += R.Remaining;
      R.Remaining = 0;
      try {
        R.Flush();
        ADD_FAILURE() << "the read error went unreported";
      } catch (const EOSError& E) {
        EXPECT_EQ(E.ErrorCode, Code);
      }
      if (C.Async) {
        try {
          R.Done();
          ADD_FAILURE() << "Done passed over the failed read";
        } catch (const EOSError& E) {
          EXPECT_EQ(E.ErrorCode, Code) << "Done raised another failure";
        }
      } else {
        EXPECT_NO_THROW(R.Done());
      }
      TCreateFileCall Info;
      EXPECT_FALSE(QueryHandleInfo(Handle, Info)) << "Done left the file open";
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(CachedFileReaderTest);

}  // namespace
