// The seam refuses, as Windows does and wine does not, an unbuffered transfer
// whose memory address, byte count or file position is off the sector grid:
// FALSE with ERROR_INVALID_PARAMETER, nothing moved, nothing started, the
// record untouched. Transfers on the grid, and every transfer on a buffered
// handle, go through.
#include <ostream>

#include "SeamFile.h"

using namespace Brimsels;

namespace {

// Makes one transfer per row of kGridCases and compares its outcome with the row's Refused flag.
// Each run fixes the sector at 512 bytes, fills a file through a buffered handle, reopens it with
// the row's flags and places memory and position as the row says. A refusal must leave the count
// at zero and the record and event as they were; any other transfer must move the full count,
// after a wait if it is pending.
constexpr DWORD kSector = 512;

struct TGridCase {
  const char* Name;
  bool Unbuffered, Overlapped, IsWrite;
  uint32_t AddressOffset;  // from a page-aligned address
  DWORD Count;
  uint64_t Position;
  bool Refused;
};

void PrintTo(const TGridCase& C, std::ostream* Out) { *Out << C.Name; }

// Each refused row breaks just one of the three rules, so a missing check cannot hide behind
// another. The buffered rows break all three (3, 100 and 7) and still pass.
const TGridCase kGridCases[] = {
    {"OverlappedReadOnTheGrid", true, true, false, kSector, 2 * kSector, kSector, false},
    {"OverlappedReadFromAnOddAddress", true, true, false, 8, kSector, 0, true},
    {"OverlappedReadOfAnOddCount", true, true, false, 0, kSector + 1, 0, true},
    {"OverlappedReadAtAnOddPosition", true, true, false, 0, kSector, 100, true},
    {"OverlappedWriteOfAnOddCount", true, true, true, 0, 100, 0, true},
    {"OverlappedWriteOnTheGrid", true, true, true, 0, 4096, 4096, false},
    {"ReadAtAnOddFilePointer", true, false, false, 0, kSector, 100, true},
    {"WriteFromAnOddAddress", true, false, true, 1, kSector, 0, true},
    {"WriteOnTheGrid", true, false, true, 0, kSector, kSector, false},
    {"BufferedOverlappedReadOffTheGrid", false, true, false, 3, 100, 7, false},
    {"BufferedWriteOffTheGrid", false, false, true, 3, 100, 7, false},
};

class UnbufferedGrid : public TSeamTest, public ::testing::WithParamInterface<TGridCase> {};

TEST_P(UnbufferedGrid, RefusesWhatWindowsRefuses) {
  const TGridCase& C = GetParam();
  OverrideBytesPerSector(kSector);
  {
    TFile Fill(FName, 0, CREATE_ALWAYS);
    const std::string Data = Bytes(16384);
    DWORD Done = 0;
    ASSERT_TRUE(WriteFile(Fill.Handle(), Data.data(), 16384, &Done, nullptr));
  }
  const DWORD Flags = (C.Unbuffered ? FILE_FLAG_NO_BUFFERING : 0) | (C.Overlapped ? FILE_FLAG_OVERLAPPED : 0);
  TFile File(FName, Flags, OPEN_EXISTING);
  ASSERT_TRUE(HandleIsFile(File.Handle())) << GetLastError();
  auto* Page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(Page, nullptr);
  uint8_t* const Memory = Page + C.AddressOffset;
  TEvent Event;
  OVERLAPPED Ov{};
  Ov.Offset = static_cast<DWORD>(C.Position);
  Ov.OffsetHigh = static_cast<DWORD>(C.Position >> 32);
  Ov.hEvent = Event.Handle();
  Ov.Internal = 0x12345;  // a refused overlapped start leaves it at STATUS_PENDING
  if (!C.Overlapped) {
    LONG High = static_cast<LONG>(C.Position >> 32);
    SetFilePointer(File.Handle(), static_cast<LONG>(C.Position), &High, FILE_BEGIN);
  }
  OVERLAPPED* const Record = C.Overlapped ? &Ov : nullptr;
  DWORD Done = 99;
  SetLastError(0);
  BOOL Ok = C.IsWrite ? WriteFile(File.Handle(), Memory, C.Count, &Done, Record)
                      : ReadFile(File.Handle(), Memory, C.Count, &Done, Record);
  DWORD Code = Ok ? 0 : GetLastError();
  if (C.Refused) {
    EXPECT_FALSE(Ok);
    EXPECT_EQ(Code, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Done, 0u);
    // The start set the record pending and nothing wrote it back; the event
    // was never reset, since the request went no further than the check.
    EXPECT_EQ(Ov.Internal, C.Overlapped ? 0x103u : 0x12345u);
    EXPECT_TRUE(Event.Signalled()) << "a request was started";
  } else {
    if (C.Overlapped && !Ok && Code == ERROR_IO_PENDING) {
      Ok = GetOverlappedResult(File.Handle(), &Ov, &Done, TRUE);
      Code = Ok ? 0 : GetLastError();
    }
    EXPECT_TRUE(Ok) << Code;
    EXPECT_EQ(Done, C.Count);
  }
  VirtualFree(Page, 0, MEM_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnbufferedGrid, ::testing::ValuesIn(kGridCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
