// Overlapped requests as both back ends must carry them: at the record's own
// position (above 4 GiB through OffsetHigh too), the end of the file as
// ERROR_HANDLE_EOF, failures with their cause, each outcome in its own record.
// The Linux back end's own machinery (io_uring, the fallback, continued short
// writes) is tested in linux/OverlappedOnLinuxTest.cpp.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "OverlappedRig.h"
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class Overlapped : public TIoBackendTest {
 protected:
  TTempDir Dir;
  TRecords Records;
};

TEST_P(Overlapped, WritesAndReadsAtTheirOwnPositionsWithEofAsHandleEof) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(300000);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  // The memory of a request must outlive it, so the two halves are named.
  const std::string First = Data.substr(0, BlockSize);
  const std::string Second = Data.substr(BlockSize);
  OVERLAPPED Wo = Records.At(0);
  StartWrite(W, First, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, BlockSize, 0);
  Wo = Records.At(BlockSize);
  StartWrite(W, Second, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, 300000 - BlockSize, 0);
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(ReadWholeFile(Name) == Data);

  const HANDLE R = OpenOverlappedReader(Name);
  ASSERT_TRUE(HandleIsFile(R));
  std::string Buf(400000, '\0');
  OVERLAPPED Ro = Records.At(0);
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 300000, 0);  // short at the end: final
  EXPECT_TRUE(Buf.substr(0, 300000) == Data);
  EXPECT_TRUE(HasOverlappedIoCompleted(&Ro));
  ExpectOutcome(Wait(R, Ro), TRUE, 300000, 0);  // asked again: the same

  // At or past the end: ERROR_HANDLE_EOF and no bytes, from the wait or (as
  // Windows may answer) from the start itself.
  for (uint64_t Past : {uint64_t{300000}, uint64_t{5000000}, uint64_t{1} << 40}) {
    SCOPED_TRACE(Past);
    Ro = Records.At(Past);
    const TReadOutcome O = ReadOutcome(R, Buf, Ro);
    ExpectOutcome(O.Outcome, FALSE, 0, ERROR_HANDLE_EOF);
    if (!O.Refused) ExpectOutcome(Wait(R, Ro), FALSE, 0, ERROR_HANDLE_EOF);
  }
  CloseHandle(R);
}

// The Linux back end writes the far block into a sparse file. Under wine
// (whose files live on the host's file system) the write past 4 GiB is
// sparse too and takes no time; NTFS would fill the gap with zeros, hence the
// room asked for.
TEST_P(Overlapped, PositionsAbove4GiBUseOffsetHigh) {
  const uint64_t Far = (uint64_t{1} << 32) + 0x10;
  std::error_code Ec;
  const std::filesystem::space_info Space = std::filesystem::space(Dir.Path(), Ec);
  if (Ec || Space.available < Far + (uint64_t{1} << 30))
    GTEST_SKIP() << "a file past 4 GiB needs the room where holes are not kept: " << Space.available
                 << " bytes free";
  const std::string Name = Dir.File("sparse");
  const std::string Data = Bytes(8192, 3);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Wo = Records.At(Far);
  StartWrite(W, Data, Wo);
  ExpectOutcome(Wait(W, Wo), TRUE, 8192, 0);
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(W, &High), 0x10u + 8192);
  EXPECT_EQ(High, 1u);
  CloseHandle(W);

  const HANDLE R = OpenOverlappedReader(Name);
  ASSERT_TRUE(HandleIsFile(R));
  std::string Buf(8192, '\0');
  OVERLAPPED Ro = Records.At(Far);
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 8192, 0);
  EXPECT_TRUE(Buf == Data);
  Ro = Records.At(Far - 4096);  // the gap before it reads as zeros
  StartRead(R, Buf, Ro);
  ExpectOutcome(Wait(R, Ro), TRUE, 8192, 0);
  EXPECT_TRUE(Buf.substr(0, 4096) == std::string(4096, '\0'));
  EXPECT_TRUE(Buf.substr(4096) == Data.substr(0, 4096));
  // The low half alone would be a position near the start.
  Ro = Records.At(0x10);
  const TReadOutcome Near = ReadOutcome(R, Buf, Ro);
  ExpectOutcome(Near.Outcome, TRUE, 8192, 0);
  EXPECT_TRUE(Buf == std::string(8192, '\0'));
  CloseHandle(R);
}

// How the seam makes a write or read fail with a cause. Linux: the system
// call that carries the request (pwrite(2), pread(2), or the io_uring request
// that stands for it) fails with an errno value. Windows: WriteFile or
// ReadFile with the Win32 code, reported by the wait; under wine there is no
// small disk to fill, so ERROR_DISK_FULL from the seam stands for a full one.
struct TFailure {
  const char* Name;
  int Errno;
  DWORD Code;
};

sys::TFault FailingWrite(const TFailure& F) {
#ifdef _WIN32
  return {sys::Op::WriteFile, 1, F.Code};
#else
  return {sys::Op::Pwrite, 1, F.Errno};
#endif
}

sys::TFault FailingRead(const TFailure& F) {
#ifdef _WIN32
  return {sys::Op::ReadFile, 1, F.Code};
#else
  return {sys::Op::Pread, 1, F.Errno};
#endif
}

sys::TFault ShortRead(int64_t ShortBy) {
#ifdef _WIN32
  return {sys::Op::ReadFile, 1, 0, ShortBy};
#else
  return {sys::Op::Pread, 1, 0, ShortBy};
#endif
}

sys::Op ReadCall() {
#ifdef _WIN32
  return sys::Op::ReadFile;
#else
  return sys::Op::Pread;
#endif
}

TEST_P(Overlapped, FailedWriteIsReportedWithItsCauseByTheWait) {
  const TFailure Cases[] = {
      {"DiskFull", ENOSPC, ERROR_DISK_FULL},
      {"TooLarge", EFBIG, ERROR_FILE_TOO_LARGE},
      {"DeviceError", EIO, ERROR_IO_DEVICE},
  };
  const std::string Data = Bytes(BlockSize, 9);
  for (const TFailure& C : Cases) {
    SCOPED_TRACE(C.Name);
    const HANDLE W = OpenOverlappedWriter(Dir.File(C.Name));
    ASSERT_TRUE(HandleIsFile(W));
    OVERLAPPED Ov = Records.At(0);
    {
      sys::ScopedFault Fault(FailingWrite(C));
      StartWrite(W, Data, Ov);
      ExpectOutcome(Wait(W, Ov), FALSE, 0, C.Code);
    }
    ExpectOutcome(Wait(W, Ov), FALSE, 0, C.Code);  // asked again: the same
    // The handle goes on: the next request at the same place succeeds.
    OVERLAPPED Again = Records.At(0);
    StartWrite(W, Data, Again);
    ExpectOutcome(Wait(W, Again), TRUE, BlockSize, 0);
    CloseHandle(W);
    EXPECT_TRUE(ReadWholeFile(Dir.File(C.Name)) == Data);
  }
}

TEST_P(Overlapped, ReadFailuresAndShortReadsAreFinal) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(50000);
  WriteWholeFile(Name, Data);
  const HANDLE R = OpenOverlappedReader(Name);
  ASSERT_TRUE(HandleIsFile(R));
  std::string Buf(50000, '\0');
  OVERLAPPED Ov = Records.At(0);
  sys::ResetCallCounts();
  {
    sys::ScopedFault Fault(ShortRead(100));
    StartRead(R, Buf, Ov);
    ExpectOutcome(Wait(R, Ov), TRUE, 49900, 0);
  }
  EXPECT_EQ(sys::CallCount(ReadCall()), 1u) << "a short read is not continued";
  EXPECT_TRUE(Buf.substr(0, 49900) == Data.substr(0, 49900));
  {
    sys::ScopedFault Fault(FailingRead({"DeviceError", EIO, ERROR_IO_DEVICE}));
    Ov = Records.At(0);
    StartRead(R, Buf, Ov);
    ExpectOutcome(Wait(R, Ov), FALSE, 0, ERROR_IO_DEVICE);
  }
  CloseHandle(R);
}

// A request that cannot be made: Windows refuses it at once, the Linux back
// end from its wait; the code is the same.
TEST_P(Overlapped, RequestThatCannotBeMadeIsRefusedWithItsCode) {
  const HANDLE None = OpenOverlappedReader(Dir.File("none"));
  ASSERT_EQ(None, INVALID_HANDLE_VALUE);
  std::string Buf(4096, '\0');
  OVERLAPPED Ov = Records.At(0);
  ExpectOutcome(ReadOutcome(None, Buf, Ov).Outcome, FALSE, 0, ERROR_INVALID_HANDLE);

  WriteWholeFile(Dir.File("f"), "data");
  const HANDLE R = OpenOverlappedReader(Dir.File("f"));
  ASSERT_TRUE(HandleIsFile(R));
  Ov = Records.At(uint64_t{1} << 63);  // beyond any file position
  ExpectOutcome(ReadOutcome(R, Buf, Ov).Outcome, FALSE, 0, ERROR_INVALID_PARAMETER);
  CloseHandle(R);
}

TEST_P(Overlapped, EachCompletionLandsInItsOwnRecord) {
  const std::string Name = Dir.File("f");
  const std::string A = Bytes(BlockSize, 1), B = Bytes(131072, 2);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Oa = Records.At(0), Ob = Records.At(BlockSize);
  StartWrite(W, A, Oa);
  StartWrite(W, B, Ob);
  ExpectOutcome(Wait(W, Ob), TRUE, 131072, 0);  // A may be taken in meanwhile
  ExpectOutcome(Wait(W, Oa), TRUE, BlockSize, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == A + B);
}

// A handle opened without FILE_FLAG_OVERLAPPED makes a transfer with a record
// at once, at the record's position, and moves the file pointer past it.
TEST_P(Overlapped, SynchronousHandleTransfersAtTheRecordsPositionAtOnce) {
  const std::string Name = Dir.File("f");
  const HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  ASSERT_TRUE(HandleIsFile(H));
  OVERLAPPED Ov = Records.At(10);
  DWORD Count = 0;
  EXPECT_TRUE(WriteFile(H, "hello", 5, &Count, &Ov));
  EXPECT_EQ(Count, 5u);
  ExpectOutcome(Wait(H, Ov), TRUE, 5, 0);
  EXPECT_EQ(SetFilePointer(H, 0, nullptr, FILE_CURRENT), 15u);  // the pointer follows

  char Buf[8] = {};
  Ov = Records.At(12);
  EXPECT_TRUE(ReadFile(H, Buf, sizeof Buf, &Count, &Ov));
  EXPECT_EQ(std::string(Buf, Count), "llo");
  ExpectOutcome(Wait(H, Ov), TRUE, 3, 0);
  Ov = Records.At(100);  // past the end: refused at once
  Count = 7;
  EXPECT_FALSE(ReadFile(H, Buf, sizeof Buf, &Count, &Ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(Count, 0u);
  CloseHandle(H);
  EXPECT_TRUE(ReadWholeFile(Name) == std::string(10, '\0') + "hello");
}

TEST_P(Overlapped, EachThreadCarriesItsOwnRequests) {
  const std::string Name = Dir.File("f");
  const std::string A = Bytes(BlockSize, 1), B = Bytes(BlockSize, 2);
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Oa = Records.At(0);
  StartWrite(W, A, Oa);
  OVERLAPPED Ob = Records.At(BlockSize);
  std::thread([&] {
    StartWrite(W, B, Ob);
    ExpectOutcome(Wait(W, Ob), TRUE, BlockSize, 0);
  }).join();
  ExpectOutcome(Wait(W, Oa), TRUE, BlockSize, 0);
  CloseHandle(W);
  EXPECT_TRUE(ReadWholeFile(Name) == A + B);
}

// The outcome of an overlapped request of Count bytes however it comes:
// completed by its start, or pending and then waited for.
TOutcome Transfer(HANDLE H, bool IsWrite, char* Buf, DWORD Count, OVERLAPPED& Ov) {
  DWORD Moved = 12345;
  const BOOL Started = IsWrite ? WriteFile(H, Buf, Count, &Moved, &Ov) : ReadFile(H, Buf, Count, &Moved, &Ov);
  if (Started || GetLastError() == ERROR_IO_PENDING) return Wait(H, Ov);
  return {FALSE, Moved, GetLastError()};
}

// A request of no bytes on a file's overlapped handle succeeds with a count
// of 0, at the file's start, within it and (a write) at its end; a write of
// none changes nothing in the file, a read of none nothing in the memory.
// Each back end, the I/O thread's among them, takes such a request.
TEST_P(Overlapped, ARequestOfNoBytesSucceedsWithNone) {
  const std::string Name = Dir.File("f");
  const std::string Data = Bytes(3000, 4);
  const uint64_t Places[] = {0, 1500, 3000};
  const HANDLE W = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(W));
  OVERLAPPED Ov = Records.At(0);
  std::string Whole = Data;
  ExpectOutcome(Transfer(W, true, Whole.data(), 3000, Ov), TRUE, 3000, 0);
  char Buf[16] = "untouched";
  for (const uint64_t At : Places) {
    SCOPED_TRACE("a write of none at " + std::to_string(At));
    Ov = Records.At(At);
    ExpectOutcome(Transfer(W, true, Buf, 0, Ov), TRUE, 0, 0);
  }
  ASSERT_TRUE(CloseHandle(W));
  EXPECT_TRUE(ReadWholeFile(Name) == Data);

  const HANDLE R = OpenOverlappedReader(Name);
  ASSERT_TRUE(HandleIsFile(R));
  for (const uint64_t At : {Places[0], Places[1]}) {
    SCOPED_TRACE("a read of none at " + std::to_string(At));
    Ov = Records.At(At);
    ExpectOutcome(Transfer(R, false, Buf, 0, Ov), TRUE, 0, 0);
    EXPECT_STREQ(Buf, "untouched");
  }
  CloseHandle(R);
}

BRIMSELS_ON_EVERY_BACKEND(Overlapped);

}  // namespace
