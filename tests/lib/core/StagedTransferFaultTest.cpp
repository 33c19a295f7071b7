// The file worker's staged path (memory that does not start on a sector
// boundary goes through the worker's own block in whole pieces) when a piece
// fails in the system: the last-OS-error exception with its cause, the
// position past the pieces that were completed, those pieces in place, and
// a worker that can still be destroyed without a throw or a block released
// under a request. On Windows a piece failed by its wait has run all the
// same, so its bytes may be in the file (they never count as written); a
// piece refused at once has left nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/IoBackendTest.h"
#include "support/QuarantineAllocator.h"
#include "support/TempDir.h"

#include "FaultCheck.h"
#include "FileTestData.h"
#include "SeamFaults.h"

using namespace Brimsels;

namespace {

uint64_t PositionOf(const TWinFileBufferFThread& W) {
  return (static_cast<uint64_t>(W.Overlapped.OffsetHigh) << 32) | W.Overlapped.Offset;
}

class StagedTransferFault : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("worker.bin");
  TBrimsel Owner;
};

struct TPieceCase {
  int32_t FailedPiece;  // 1 to 3 of the pieces
  seam::TCause Cause;
};

TEST_P(StagedTransferFault, FailedWritePieceStopsTheTransferWhereItFailed) {
  using seam::TCause;
  constexpr int32_t kSize = 2 * BlockSize + BlockSize / 2;
  const std::string Data = Pattern(kSize);
  for (const TPieceCase C : {TPieceCase{1, TCause::DiskFull}, TPieceCase{2, TCause::IoError},
                             TPieceCase{3, TCause::FileTooLarge}}) {
    for (const seam::TFailWhen When : seam::FailWhens(true)) {
      SCOPED_TRACE(testing::Message() << "piece " << C.FailedPiece << ", " << seam::WhenName(When));
      TQuarantineAllocator Memory;
      Owner.Kind = bkWriter;
      const HANDLE Handle =
          CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, 0);
      ASSERT_TRUE(HandleIsFile(Handle));
      TRaised Raised;
      uint64_t Position = 0;
      {
        auto W = std::make_unique<TWinFileBufferFThread>(&Owner, Handle, 0, 512);
        TAlignedBytes Mem = AlignedBytes(kSize);
        uint8_t* From = Mem.get() + 1;  // not on a sector boundary
        std::memcpy(From, Data.data(), kSize);
        sys::ScopedFault Fault(seam::Fail(seam::WriteCall(true), C.FailedPiece, C.Cause, 1, When));
        Raised = Catch([&] { W->TransferDirect(From, kSize); });
        Position = PositionOf(*W);
        EXPECT_NO_THROW(W.reset());
      }
      CloseHandle(Handle);
      const DWORD Code = seam::Raised(C.Cause);
      EXPECT_EQ(Raised.Class, "EOSError") << Raised;
      EXPECT_EQ(Raised.Code, Code);
      EXPECT_EQ(Raised.Message, OSErrorText(Code));
      const size_t Written = static_cast<size_t>(C.FailedPiece - 1) * BlockSize;
      EXPECT_EQ(Position, Written);
      const size_t Ran = seam::FailedTransferWasMade(true, When)
                             ? std::min<size_t>(Written + BlockSize, kSize)
                             : Written;
      EXPECT_EQ(ReadWholeFile(Name), Data.substr(0, Ran));
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(Memory.Intact());
    }
  }
}

TEST_P(StagedTransferFault, FailedReadPieceKeepsThePiecesBeforeIt) {
  using seam::TCause;
  constexpr int32_t kSize = 3 * BlockSize;
  WriteWholeFile(Name, Pattern(kSize));
  for (const TPieceCase C : {TPieceCase{1, TCause::IoError}, TPieceCase{2, TCause::IoError},
                             TPieceCase{3, TCause::OutOfMemory}}) {
    for (const seam::TFailWhen When : seam::FailWhens(true)) {
      SCOPED_TRACE(testing::Message() << "piece " << C.FailedPiece << ", " << seam::WhenName(When));
      TQuarantineAllocator Memory;
      Owner.Kind = bkReader;
      const HANDLE Handle = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, 0);
      ASSERT_TRUE(HandleIsFile(Handle));
      TAlignedBytes Mem = AlignedBytes(kSize);
      uint8_t* Into = Mem.get() + 1;
      TRaised Raised;
      uint64_t Position = 0;
      {
        auto W = std::make_unique<TWinFileBufferFThread>(&Owner, Handle, 1, 512);
        sys::ScopedFault Fault(seam::Fail(seam::ReadCall(true), C.FailedPiece, C.Cause, 1, When));
        Raised = Catch([&] { W->TransferDirect(Into, kSize); });
        Position = PositionOf(*W);
        EXPECT_NO_THROW(W.reset());
      }
      CloseHandle(Handle);
      const DWORD Code = seam::Raised(C.Cause);
      EXPECT_EQ(Raised.Class, "EOSError") << Raised;
      EXPECT_EQ(Raised.Code, Code);
      EXPECT_EQ(Raised.Message, OSErrorText(Code));
      const int64_t Before = int64_t{C.FailedPiece - 1} * BlockSize;
      EXPECT_EQ(Position, static_cast<uint64_t>(Before));
      EXPECT_EQ(PatternBreak(std::string(reinterpret_cast<char*>(Into), static_cast<size_t>(Before))), -1);
      EXPECT_EQ(Memory.Live(), 0);
      EXPECT_TRUE(Memory.Intact());
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(StagedTransferFault);

}  // namespace
