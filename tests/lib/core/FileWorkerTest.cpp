// The overlapped file worker on real files, on both back ends: its own 64-bit
// position, the aligned and staged paths, and the failures of the medium.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "support/SystemText.h"

#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

namespace {

uint64_t PositionOf(const TWinFileBufferFThread& W) {
  return (static_cast<uint64_t>(W.Overlapped.OffsetHigh) << 32) | W.Overlapped.Offset;
}

class FileWorkerTest : public TIoBackendTest {
 protected:
  void TearDown() override {
    Worker.reset();
    if (HandleIsFile(Handle)) CloseHandle(Handle);
    TIoBackendTest::TearDown();
  }

  // A writer's worker over a new, empty file, which the test may read while
  // the handle is open.
  TWinFileBufferFThread& NewWriter(int32_t SectorSize = 0) {
    Owner.Kind = bkWriter;
    Handle = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_OVERLAPPED, 0);
    EXPECT_TRUE(HandleIsFile(Handle));
    Worker = std::make_unique<TWinFileBufferFThread>(&Owner, Handle, 0, SectorSize);
    return *Worker;
  }

  // A reader's worker over a file that holds Size bytes of the pattern.
  TWinFileBufferFThread& NewReader(int64_t Size, int32_t SectorSize = 0) {
    WriteWholeFile(Name, Pattern(Size));
    Owner.Kind = bkReader;
    Handle = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, 0);
    EXPECT_TRUE(HandleIsFile(Handle));
    Worker = std::make_unique<TWinFileBufferFThread>(&Owner, Handle, 1, SectorSize);
    return *Worker;
  }

  TTempDir Dir;
  std::string Name = Dir.File("worker.bin");
  TBrimsel Owner;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::unique_ptr<TWinFileBufferFThread> Worker;
};

TEST_P(FileWorkerTest, NewWorkerIsIdleAtTheStartOfItsFile) {
  TWinFileBufferFThread& W = NewWriter(512);
  EXPECT_EQ(W.Pending, 0);
  EXPECT_FALSE(W.Owned);
  EXPECT_EQ(PositionOf(W), 0u);
  EXPECT_EQ(W.Handle, Handle);
  EXPECT_EQ(W.SectorSize, 512);
  EXPECT_EQ(W.Block.Size, BlockSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(W.Block.Data) % 4096, 0u);
}

// Requests follow one another at the worker's own position, whatever the
// memory (SectorSize 0 asks for no alignment), and the handle's own file
// pointer never moves.
TEST_P(FileWorkerTest, WritesFollowOneAnotherAtItsOwnPosition) {
  TWinFileBufferFThread& W = NewWriter();
  const std::string Data = Pattern(300000);
  EXPECT_EQ(W.TransferDirect(const_cast<char*>(Data.data()), 100001), 100001);
  EXPECT_EQ(PositionOf(W), 100001u);
  EXPECT_EQ(W.TransferDirect(const_cast<char*>(Data.data()) + 100001, 199999), 199999);

  std::memcpy(W.Block.Data, Pattern(5000, 300000).data(), 5000);
  W.Block.Used = 5000;
  W.Run();
  EXPECT_EQ(W.Pending, 5000);
  EXPECT_EQ(W.Wait(), 5000);
  EXPECT_EQ(W.Pending, 0);
  EXPECT_EQ(PositionOf(W), 305000u);
  EXPECT_EQ(SetFilePointer(Handle, 0, nullptr, FILE_CURRENT), 0u);
  EXPECT_EQ(PatternBreak(ReadWholeFile(Name)), -1);
  EXPECT_EQ(ReadWholeFile(Name).size(), 305000u);
}

TEST_P(FileWorkerTest, PositionCarriesFromOffsetIntoOffsetHigh) {
  TWinFileBufferFThread& W = NewWriter();
  W.Overlapped.Offset = 0xFFFFF000u;  // 4 GiB less one page: a sparse file
  const std::string Data = Pattern(8192);
  ASSERT_EQ(W.TransferDirect(const_cast<char*>(Data.data()), 8192), 8192);
  EXPECT_EQ(W.Overlapped.Offset, 0x1000u);
  EXPECT_EQ(W.Overlapped.OffsetHigh, 1u);
  // The next request goes on from beyond the line, high half and all.
  const std::string More = Pattern(4096, 8192);
  ASSERT_EQ(W.TransferDirect(const_cast<char*>(More.data()), 4096), 4096);
  EXPECT_EQ(W.Overlapped.Offset, 0x2000u);
  EXPECT_EQ(W.Overlapped.OffsetHigh, 1u);

  // A second worker reads the bytes back across the 4 GiB line.
  TBrimsel ReaderOwner;
  ReaderOwner.Kind = bkReader;
  TWinFileBufferFThread R(&ReaderOwner, Handle, 0, 0);
  R.Overlapped.Offset = 0xFFFFF000u;
  std::string Back(8192, '\0');
  EXPECT_EQ(R.TransferDirect(Back.data(), 8192), 8192);
  EXPECT_EQ(Back, Data);
  EXPECT_EQ(R.Overlapped.Offset, 0x1000u);
  EXPECT_EQ(R.Overlapped.OffsetHigh, 1u);
  std::string Tail(8192, '\0');
  EXPECT_EQ(R.TransferDirect(Tail.data(), 8192), 4096);  // the end of the file
  EXPECT_EQ(Tail.substr(0, 4096), More);
  EXPECT_EQ(R.Overlapped.Offset, 0x2000u);
  EXPECT_EQ(R.Overlapped.OffsetHigh, 1u);
}

// Only the start of the memory is tested against SectorSize. An aligned read
// is left in flight; a staged one completes inside the start.
struct TAlignmentCase {
  int32_t SectorSize;
  int32_t MemoryOffset;
  bool Staged;
};

TEST_P(FileWorkerTest, StartOfMemoryChoosesThePath) {
  for (const TAlignmentCase C : {TAlignmentCase{0, 1, false}, TAlignmentCase{512, 0, false},
                                 TAlignmentCase{512, 512, false}, TAlignmentCase{512, 1, true},
                                 TAlignmentCase{4096, 512, true}, TAlignmentCase{4096, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "SectorSize " << C.SectorSize << ", offset " << C.MemoryOffset);
    Worker.reset();
    if (HandleIsFile(Handle)) CloseHandle(Handle);
    TWinFileBufferFThread& W = NewReader(2 * BlockSize, C.SectorSize);
    TAlignedBytes Mem = AlignedBytes(BlockSize);
    uint8_t* Data = Mem.get() + C.MemoryOffset;
    W.StartRead(Data, BlockSize);
    EXPECT_EQ(W.Pending, C.Staged ? 0 : BlockSize);
    if (W.Pending != 0) {
      EXPECT_EQ(W.Wait(), BlockSize);
    }
    EXPECT_EQ(PatternBreak(Data, BlockSize), -1);
    EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(BlockSize));
  }
}

TEST_P(FileWorkerTest, StagedWriteOfSeveralPiecesCompletesInsideTheStart) {
  TWinFileBufferFThread& W = NewWriter(512);
  TAlignedBytes Mem = AlignedBytes(655360);
  uint8_t* Data = Mem.get() + 1;
  std::memcpy(Data, Pattern(655360).data(), 655360);
  EXPECT_EQ(W.TransferDirect(Data, 655360), 655360);
  EXPECT_EQ(W.Pending, 0);
  EXPECT_EQ(PositionOf(W), 655360u);
  const std::string Content = ReadWholeFile(Name);
  EXPECT_EQ(Content.size(), 655360u);
  EXPECT_EQ(PatternBreak(Content), -1);
}

TEST_P(FileWorkerTest, StagedWriteOfOnePieceStaysInFlightFromTheBlock) {
  TWinFileBufferFThread& W = NewWriter(512);
  TAlignedBytes Mem = AlignedBytes(BlockSize);
  uint8_t* Data = Mem.get() + 1;
  std::memcpy(Data, Pattern(BlockSize).data(), BlockSize);
  W.StartWrite(Data, BlockSize);
  EXPECT_EQ(W.Pending, BlockSize);
  std::memset(Data, 0, BlockSize);  // the caller's memory is free once the start returns
  EXPECT_EQ(W.Wait(), BlockSize);
  EXPECT_EQ(PatternBreak(ReadWholeFile(Name)), -1);
}

TEST_P(FileWorkerTest, StagedReadOfWholeBlocksCompletesInsideTheStart) {
  TWinFileBufferFThread& W = NewReader(2 * BlockSize + 100, 512);
  TAlignedBytes Mem = AlignedBytes(2 * BlockSize);
  uint8_t* Data = Mem.get() + 1;
  EXPECT_EQ(W.TransferDirect(Data, 2 * BlockSize), 2 * BlockSize);
  EXPECT_EQ(W.Pending, 0);
  EXPECT_EQ(PatternBreak(Data, 2 * BlockSize), -1);
  EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(2 * BlockSize));
}

// The last piece, too, must deliver a whole block; the error names the size
// rounded up to whole pieces plus the part piece.
TEST_P(FileWorkerTest, StagedReadOfAPartBlockFails) {
  TWinFileBufferFThread& W = NewReader(2 * BlockSize, 512);
  TAlignedBytes Mem = AlignedBytes(2 * BlockSize);
  uint8_t* Data = Mem.get() + 1;
  try {
    W.TransferDirect(Data, BlockSize + BlockSize / 2);
    FAIL() << "the staged read of one and a half blocks succeeded";
  } catch (const EBrimsel& E) {
    EXPECT_EQ(E.Message(), "Cannot read 655360 bytes");
  }
  EXPECT_EQ(PatternBreak(Data, BlockSize), -1);  // the first piece stays
  EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(BlockSize + BlockSize / 2));            // past all that was read
}

// Reads follow one another until one comes back short; a read at the end of
// the file (the system answers it with ERROR_HANDLE_EOF) counts 0 and leaves
// the position, also when the file ends on a block boundary or is empty.
TEST_P(FileWorkerTest, ReadAtTheEndOfTheFileComesBackShort) {
  for (const int64_t Size : {int64_t{1000}, int64_t{0}, int64_t{BlockSize}, int64_t{2} * BlockSize}) {
    SCOPED_TRACE(testing::Message() << "a file of " << Size << " bytes");
    Worker.reset();
    if (HandleIsFile(Handle)) CloseHandle(Handle);
    TWinFileBufferFThread& W = NewReader(Size);
    int64_t At = 0;
    for (;;) {
      W.Run();
      EXPECT_EQ(W.Pending, BlockSize);
      const int32_t Count = W.Wait();
      ASSERT_EQ(Count, std::min<int64_t>(BlockSize, Size - At));
      EXPECT_EQ(W.Block.Used, Count);
      EXPECT_EQ(PatternBreak(W.Block.Data, Count, At), -1);
      At += Count;
      EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(At));
      if (Count < BlockSize) break;
    }
    EXPECT_EQ(At, Size);
    // Asked again past the end: still nothing, and no error.
    W.Run();
    EXPECT_EQ(W.Wait(), 0);
    EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(Size));
  }
}

TEST_P(FileWorkerTest, DestroyingTheWorkerCompletesTheWriteInFlight) {
  TWinFileBufferFThread& W = NewWriter();
  std::memcpy(W.Block.Data, Pattern(BlockSize).data(), BlockSize);
  W.Block.Used = BlockSize;
  W.Run();
  Worker.reset();
  const std::string Content = ReadWholeFile(Name);
  EXPECT_EQ(Content.size(), static_cast<size_t>(BlockSize));
  EXPECT_EQ(PatternBreak(Content), -1);
}

// A request the platform still reports in flight after a failed wait, and
// that no cancel ends, keeps its memory: the block and the worker itself (its
// record is the request's) are leaked, never freed under the kernel's feet.
TEST_P(FileWorkerTest, WorkerOfARequestStillInFlightIsNotFreed) {
#ifndef _WIN32
  GTEST_SKIP() << "the Linux back end knows every request it has in flight and ends each one promptly: a cancel "
                  "never leaves one running";
#else
  TWinFileBufferFThread& W = NewWriter();
  W.Pending = BlockSize;
  W.Overlapped.Internal = STATUS_PENDING;  // a record no request of the platform completes
  // Windows waits for the record's event: set, the wait returns and finds the
  // record still pending (unset, it would wait for ever).
  SetEvent(W.Overlapped.hEvent);
  // The cancel is taken and ignored, as by a device that cannot cancel.
  sys::ScopedFault Ignored({sys::Op::CancelIo, 1, 0});
  TPageBlock Held = W.Block;
  void* const Kept = Worker.get();
  const OVERLAPPED* const Record = &W.Overlapped;
  EXPECT_NO_THROW(Worker.reset());
  std::memset(Held.Data, 0, BlockSize);  // still allocated (the sanitizer run would see a use after free)
  EXPECT_EQ(Record->Internal, static_cast<DWORD>(STATUS_PENDING));  // and so is the record
  // What the system would have held: the block, the event and the worker's memory.
  FreePageBlock(Held);
  CloseHandle(Record->hEvent);
  ::operator delete(Kept);
#endif
}

// A record that reads "in flight" while the system holds no request of it (a
// start refused at once leaves it so): the cancel finds nothing, and that is
// the end of it. The worker goes at once with all it holds.
TEST_P(FileWorkerTest, RecordThatNoRequestHoldsIsNoRequestInFlight) {
  TQuarantineAllocator Memory;
  TWinFileBufferFThread& W = NewWriter();
  W.Overlapped.Internal = STATUS_PENDING;
#ifdef _WIN32
  sys::ResetCallCounts();
#endif
  EXPECT_NO_THROW(Worker.reset());
  EXPECT_EQ(Memory.Live(), 0) << "the worker's block was left to a request that does not exist";
#ifdef _WIN32
  EXPECT_EQ(sys::CallCount(sys::Op::CancelIo), 1u);
#endif
}

// An event that cannot be made is raised with the system's cause, by the
// worker and by a file object's Open, and leaves nothing behind: no block,
// and (for the file object) no handle.
TEST_P(FileWorkerTest, EventThatCannotBeMadeIsRaisedWithItsCause) {
#ifdef _WIN32
  const sys::TFault NoEvent{sys::Op::CreateEvent, 1, ERROR_NOT_ENOUGH_MEMORY};
  const DWORD Cause = ERROR_NOT_ENOUGH_MEMORY;
#else
  const sys::TFault NoEvent{sys::Op::Eventfd, 1, EMFILE};
  const DWORD Cause = 4;  // ERROR_TOO_MANY_OPEN_FILES
#endif
  Owner.Kind = bkWriter;
  Handle = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
  ASSERT_TRUE(HandleIsFile(Handle));
  {
    TQuarantineAllocator Memory;
    sys::ScopedFault Fault(NoEvent);
    const TRaised Raised = Catch([&] { Worker = std::make_unique<TWinFileBufferFThread>(&Owner, Handle, 0, 0); });
    EXPECT_EQ(Raised.Class, "EOSError") << Raised;
    EXPECT_EQ(Raised.Code, Cause);
    EXPECT_EQ(Worker, nullptr);
    EXPECT_EQ(Memory.Live(), 0);
  }
  CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
  {
    TQuarantineAllocator Memory;
    sys::ScopedFault Fault(NoEvent);
    TCachedFileWriter W;
    const TRaised Raised = Catch([&] { W.Open(Name, true); });
    EXPECT_EQ(Raised.Class, "EOSError") << Raised;
    EXPECT_EQ(Raised.Code, Cause);
    EXPECT_FALSE(HandleIsFile(W.Handle));
    EXPECT_EQ(Memory.Live(), 0);
  }
  // The handle was closed: the file opens again with no sharing at all.
  const HANDLE Again = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  EXPECT_TRUE(HandleIsFile(Again)) << GetLastError();
  if (HandleIsFile(Again)) CloseHandle(Again);
}

// A failed or short write names its cause, never the text for success; the
// position stays, the worker stays busy, asked again it fails the same way,
// and destroying it throws nothing.
struct TWriteFault {
  const char* What;
  seam::TCause Cause;
  int64_t ShortBy;  // > 0: the write moves this many bytes fewer instead, with no cause given
  DWORD Code;
};

TEST_P(FileWorkerTest, FailedWriteNamesTheCause) {
  using seam::TCause;
  const TWriteFault Faults[] = {
      {"disk full", TCause::DiskFull, 0, seam::Raised(TCause::DiskFull)},
      {"file too large", TCause::FileTooLarge, 0, seam::Raised(TCause::FileTooLarge)},
      {"I/O error", TCause::IoError, 0, seam::Raised(TCause::IoError)},
      {"nothing written", TCause::IoError, BlockSize, ERROR_WRITE_FAULT},
  };
  for (const TWriteFault& F : Faults) {
    for (const seam::TFailWhen When : seam::FailWhens(true)) {
      if (F.ShortBy > 0 && When == seam::TFailWhen::AtOnce) continue;  // a short count is an answer, no refusal
      SCOPED_TRACE(testing::Message() << F.What << ", " << seam::WhenName(When));
      Worker.reset();
      if (HandleIsFile(Handle)) CloseHandle(Handle);
      TWinFileBufferFThread& W = NewWriter();
      W.Block.Used = BlockSize;
      {
        // Times 2: the continuation of a short write is refused too.
        sys::ScopedFault Fault(F.ShortBy > 0 ? seam::Shorten(seam::WriteCall(true), 1, F.ShortBy, 2)
                                             : seam::Fail(seam::WriteCall(true), 1, F.Cause, 2, When));
        W.Run();
        try {
          W.Wait();
          ADD_FAILURE() << "the failed write was reported as complete";
        } catch (const EOSError& E) {
          EXPECT_EQ(E.ErrorCode, F.Code);
          EXPECT_NE(E.Message().find(SystemText(F.Code)), std::string::npos) << E.Message();
        }
      }
      EXPECT_EQ(W.Pending, BlockSize);
      EXPECT_EQ(PositionOf(W), 0u);
      try {
        W.Complete();
        ADD_FAILURE() << "asked again, the failed write was reported as complete";
      } catch (const EOSError& E) {
        EXPECT_EQ(E.ErrorCode, F.Code) << "asked again, the write failed otherwise";
      }
      EXPECT_NO_THROW(Worker.reset());
    }
  }
}

TEST_P(FileWorkerTest, FailedReadNamesTheCause) {
  for (const seam::TFailWhen When : seam::FailWhens(true)) {
    SCOPED_TRACE(seam::WhenName(When));
    Worker.reset();
    if (HandleIsFile(Handle)) CloseHandle(Handle);
    TWinFileBufferFThread& W = NewReader(2 * BlockSize);
    sys::ScopedFault Fault(seam::Fail(seam::ReadCall(true), 1, seam::TCause::IoError, 1, When));
    W.Run();
    try {
      W.Wait();
      ADD_FAILURE() << "the failed read was reported as complete";
    } catch (const EOSError& E) {
      EXPECT_EQ(E.ErrorCode, seam::Raised(seam::TCause::IoError));
    }
    EXPECT_EQ(PositionOf(W), 0u);
  }
}

BRIMSELS_ON_EVERY_BACKEND(FileWorkerTest);

}  // namespace
