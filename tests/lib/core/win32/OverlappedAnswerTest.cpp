// The two answers to an overlapped request that Windows may give and wine
// never does, made through the Windows seam: a request completed before its
// start returns (TRUE, or FALSE with the request's own error), and a request
// refused at once (FALSE with a code other than ERROR_IO_PENDING, nothing
// started and the request record reading STATUS_PENDING, as the start left
// it). The writer and the reader must put into the
// file, and hand to their caller, exactly what they do when every request
// is in flight first, and raise a refusal, every time they are asked, in
// place of the outcome the record still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "../FaultCheck.h"
#include "../FileTestData.h"
#include "../WriterFill.h"

using namespace Brimsels;

namespace {

uint64_t PositionOf(const TWinFileBufferFThread& W) {
  return (static_cast<uint64_t>(W.Overlapped.OffsetHigh) << 32) | W.Overlapped.Offset;
}

// The Nth overlapped write or read from now is refused at once with Code.
sys::TFault RefuseAtOnce(sys::Op Call, int32_t Nth, DWORD Code) {
  return sys::TFault{Call, Nth, Code, 0, 1, true};
}

class OverlappedAnswer : public testing::Test {
 protected:
  void TearDown() override {
    sys::ClearFaults();
    sys::CompleteOverlappedAtOnce(false);
  }

  // A new name for each run, so that no run depends on how soon the file of
  // the run before is let go of.
  std::string NextName() { return Dir.File("file" + std::to_string(++Files) + ".bin"); }

  // Everything a reader of Name delivers, flush by flush; the first failure, if any.
  TRaised ReadAll(const std::string& Name, std::string* Out, int32_t* Flushes = nullptr) {
    TCachedFileReader R;
    const TRaised Raised = Catch([&] {
      R.Open(Name, true);
      for (;;) {
        Out->append(reinterpret_cast<const char*>(R.Cursor), static_cast<size_t>(R.Remaining));
        R.Cursor += R.Remaining;
        R.Remaining = 0;
        if (R.Finishing) break;
        R.Flush();
      }
    });
    if (Flushes != nullptr) *Flushes = R.FlushCount;
    if (HandleIsFile(R.Handle)) {
      const TRaised AtDone = Catch([&] { R.Done(); });
      if (!Raised.Any()) return AtDone;
    }
    return Raised;
  }

  TTempDir Dir;
  int32_t Files = 0;
};

// Completed at once, every write of every way of filling puts its bytes in
// place: the file holds exactly the bytes given.
TEST_F(OverlappedAnswer, WritesCompletedAtOnceWriteExactlyTheBytesGiven) {
  sys::ScopedCompleteAtOnce AtOnce;
  for (const int64_t Size : {int64_t{0}, int64_t{BlockSize}, 3 * int64_t{BlockSize} + 5}) {
    for (const TFill How : {TFill::Cursor, TFill::SmallWrite, TFill::LongWrite}) {
      SCOPED_TRACE(testing::Message() << Size << " bytes, " << FillName(How));
      const std::string Name = NextName();
      const std::string Data = Bytes(Size, static_cast<uint64_t>(Size) + 1);
      TQuarantineAllocator Memory;
      TCachedFileWriter W;
      W.Open(Name, true);
      const TRaised Filled = Fill(W, Data, How, 9);
      const TRaised AtDone = Catch([&] { W.Done(); });
      EXPECT_FALSE(Filled.Any()) << Filled;
      EXPECT_FALSE(AtDone.Any()) << AtDone;
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(ReadWholeFile(Name) == Data) << "the file differs from what was written";
    }
  }
}

// A write that fails although it completed before its start returned: the
// start's own FALSE carries the cause, which is raised; the file holds what
// was written up to and with that write, and nothing after it.
TEST_F(OverlappedAnswer, WriteFailedAtOnceAfterItRanIsRaised) {
  sys::ScopedCompleteAtOnce AtOnce;
  const std::string Data = Bytes(5 * int64_t{BlockSize} + 77);
  for (const int32_t Nth : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "write " << Nth);
    const std::string Name = NextName();
    TQuarantineAllocator Memory;
    sys::ScopedFault Fault({sys::Op::WriteFile, Nth, ERROR_IO_DEVICE, 0, 1000, false});
    TCachedFileWriter W;
    W.Open(Name, true);
    const TRaised First = Fill(W, Data, TFill::Cursor, 4);
    const TRaised AtDone = Catch([&] { W.Done(); });
    const TRaised& Reported = First.Any() ? First : AtDone;
    EXPECT_EQ(Reported.Class, "EOSError") << Reported;
    EXPECT_EQ(Reported.Code, static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_TRUE(Memory.Intact());
    const std::string OnDisk = ReadWholeFile(Name);
    EXPECT_TRUE(OnDisk == Data.substr(0, static_cast<size_t>(Nth) * BlockSize))
        << "the file holds " << OnDisk.size() << " bytes";
  }
}

// A write refused at once, once: it is raised where the write is waited for,
// and (again) by Done, which then writes nothing more. Above all no later write
// may land behind the refused block as if that block had been written: the
// record still holds the previous write's count, which must not pass for the
// refused one's.
TEST_F(OverlappedAnswer, WriteRefusedAtOnceIsRaisedAndNothingFollowsIt) {
  const std::string Data = Bytes(5 * int64_t{BlockSize} + 77);
  for (const TFill How : {TFill::Cursor, TFill::LongWrite}) {
    for (const int32_t Nth : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << FillName(How) << ", write " << Nth);
      const std::string Name = NextName();
      TQuarantineAllocator Memory;
      sys::ScopedFault Fault(RefuseAtOnce(sys::Op::WriteFile, Nth, ERROR_DISK_FULL));
      TCachedFileWriter W;
      W.Open(Name, true);
      const TRaised First = Fill(W, Data, How, 4);
      const TRaised AtDone = Catch([&] { W.Done(); });
      // The last write of the fill is waited for by Done.
      if (First.Any()) {
        EXPECT_EQ(First.Class, "EOSError") << First;
        EXPECT_EQ(First.Code, static_cast<DWORD>(ERROR_DISK_FULL));
      }
      EXPECT_EQ(AtDone.Class, "EOSError") << AtDone;
      EXPECT_EQ(AtDone.Code, static_cast<DWORD>(ERROR_DISK_FULL)) << "Done passed over the refusal";
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(Memory.Intact());
      const std::string OnDisk = ReadWholeFile(Name);
      EXPECT_TRUE(IsPrefix(OnDisk, Data)) << "the file is no prefix of what was written (" << OnDisk.size()
                                          << " bytes)";
      EXPECT_LT(OnDisk.size(), Data.size());
    }
  }
}

// On the worker itself: after a completed request, a refused one fails its
// wait with the refusal's code, every time it is asked, and leaves the
// position where the completed one ended.
TEST_F(OverlappedAnswer, RefusalAfterACompletedRequestIsNotTakenForIt) {
  const std::string Name = Dir.File("worker.bin");
  WriteWholeFile(Name, Pattern(3 * int64_t{BlockSize}));
  for (const TBrimselKind Kind : {bkWriter, bkReader}) {
    SCOPED_TRACE(KindNouns[Kind]);
    TBrimsel Owner;
    Owner.Kind = Kind;
    const HANDLE Handle =
        CreateFileA(Name.c_str(), Kind == bkWriter ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(Handle));
    {
      TWinFileBufferFThread W(&Owner, Handle, 1, 0);
      std::memcpy(W.Block.Data, Pattern(BlockSize).data(), BlockSize);
      W.Block.Used = BlockSize;
      W.Run();
      ASSERT_EQ(W.Wait(), BlockSize);
      sys::ScopedFault Fault(RefuseAtOnce(Kind == bkWriter ? sys::Op::WriteFile : sys::Op::ReadFile, 1,
                                          ERROR_IO_DEVICE));
      W.Run();
      for (int Asked = 1; Asked <= 2; ++Asked) {
        SCOPED_TRACE(testing::Message() << "wait " << Asked);
        const TRaised Raised = Catch([&] { W.Complete(); });
        EXPECT_EQ(Raised.Class, "EOSError") << Raised;
        EXPECT_EQ(Raised.Code, static_cast<DWORD>(ERROR_IO_DEVICE));
        EXPECT_EQ(W.Pending, BlockSize);
        EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(BlockSize));
      }
    }
    CloseHandle(Handle);
  }
}

// Reads completed at once, the one at the end of the file included (its
// start answers FALSE with ERROR_HANDLE_EOF, the end of the data): every
// size comes back whole, the flush that meets the end finishes the reader.
TEST_F(OverlappedAnswer, ReadsCompletedAtOnceDeliverTheWholeFile) {
  sys::ScopedCompleteAtOnce AtOnce;
  struct TCase {
    int64_t Size;
    int32_t Flushes;  // FlushCount when Finishing turns true
  };
  for (const TCase C : {TCase{0, 1}, TCase{1000, 1}, TCase{BlockSize, 2}, TCase{2 * int64_t{BlockSize}, 3},
                        TCase{2 * int64_t{BlockSize} + 100, 3}}) {
    SCOPED_TRACE(testing::Message() << C.Size << " bytes");
    const std::string Name = NextName();
    WriteWholeFile(Name, Pattern(C.Size));
    TQuarantineAllocator Memory;
    std::string Read;
    int32_t Flushes = 0;
    const TRaised Raised = ReadAll(Name, &Read, &Flushes);
    EXPECT_FALSE(Raised.Any()) << Raised;
    EXPECT_EQ(static_cast<int64_t>(Read.size()), C.Size);
    EXPECT_EQ(PatternBreak(Read), -1);
    EXPECT_EQ(Flushes, C.Flushes);
    EXPECT_EQ(Memory.Live(), 0);
  }
}

// The read at the end of a file of whole blocks refused at once with
// ERROR_HANDLE_EOF, as Windows may answer it: the end of the data, no error.
TEST_F(OverlappedAnswer, EndOfFileRefusedAtOnceIsTheEndOfTheData) {
  const std::string Name = Dir.File("in.bin");
  WriteWholeFile(Name, Pattern(2 * int64_t{BlockSize}));
  sys::ScopedFault Fault(RefuseAtOnce(sys::Op::ReadFile, 3, ERROR_HANDLE_EOF));
  const uint64_t ReadsBefore = sys::CallCount(sys::Op::ReadFile);
  std::string Read;
  const TRaised Raised = ReadAll(Name, &Read);
  EXPECT_FALSE(Raised.Any()) << Raised;
  EXPECT_EQ(sys::CallCount(sys::Op::ReadFile) - ReadsBefore, 3u) << "the read at the end was not asked for";
  EXPECT_EQ(Read.size(), 2u * BlockSize);
  EXPECT_EQ(PatternBreak(Read), -1);
}

// A read refused at once: the blocks before it come whole, the refusal is
// raised, and nothing is delivered after it (the record's count, the previous
// read's, would hand on the stale bytes of a block).
TEST_F(OverlappedAnswer, ReadRefusedAtOnceIsRaisedAfterTheBlocksBeforeIt) {
  const std::string Name = Dir.File("in.bin");
  WriteWholeFile(Name, Pattern(4 * int64_t{BlockSize}));
  for (const int32_t Nth : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "read " << Nth);
    TQuarantineAllocator Memory;
    sys::ScopedFault Fault(RefuseAtOnce(sys::Op::ReadFile, Nth, ERROR_IO_DEVICE));
    std::string Read;
    const TRaised Raised = ReadAll(Name, &Read);
    EXPECT_EQ(Raised.Class, "EOSError") << Raised;
    EXPECT_EQ(Raised.Code, static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_EQ(Read.size(), static_cast<size_t>(Nth - 1) * BlockSize);
    EXPECT_EQ(PatternBreak(Read), -1);
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_TRUE(Memory.Intact());
  }
}

// The staged path, whose pieces the worker completes one by one inside the
// start, with every piece completed at once: the pieces in place and the
// position past them.
TEST_F(OverlappedAnswer, StagedPiecesCompletedAtOnce) {
  sys::ScopedCompleteAtOnce AtOnce;
  constexpr int32_t kSize = 2 * BlockSize + BlockSize / 2;
  const std::string Name = Dir.File("staged.bin");
  const std::string Data = Pattern(kSize);
  TAlignedBytes Mem = AlignedBytes(kSize);
  uint8_t* Unaligned = Mem.get() + 1;
  {
    TBrimsel Owner;
    Owner.Kind = bkWriter;
    const HANDLE Handle =
        CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(Handle));
    {
      TWinFileBufferFThread W(&Owner, Handle, 0, 512);
      std::memcpy(Unaligned, Data.data(), kSize);
      EXPECT_EQ(W.TransferDirect(Unaligned, kSize), kSize);
      EXPECT_EQ(PositionOf(W), static_cast<uint64_t>(kSize));
    }
    CloseHandle(Handle);
  }
  EXPECT_TRUE(ReadWholeFile(Name) == Data);
  {
    TBrimsel Owner;
    Owner.Kind = bkReader;
    const HANDLE Handle =
        CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    ASSERT_TRUE(HandleIsFile(Handle));
    {
      TWinFileBufferFThread W(&Owner, Handle, 1, 512);
      std::memset(Unaligned, 0, kSize);
      EXPECT_EQ(W.TransferDirect(Unaligned, 2 * BlockSize), 2 * BlockSize);
      EXPECT_EQ(PatternBreak(Unaligned, 2 * BlockSize), -1);
      EXPECT_EQ(PositionOf(W), 2u * BlockSize);
    }
    CloseHandle(Handle);
  }
}

}  // namespace
