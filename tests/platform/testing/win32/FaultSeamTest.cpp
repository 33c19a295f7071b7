// The Windows seam on the calls a test makes itself: which call a fault hits,
// what a refused or shortened call leaves behind, and which handles it sees.
#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "SeamFile.h"

using namespace Brimsels;

namespace {

using sys::Op;

class FaultSeam : public TSeamTest {};

// Five equal writes run against a fault that starts at the second call and lasts for two, so calls
// 2 and 3 are refused and 1, 4 and 5 go through.
TEST_F(FaultSeam, FaultHitsTheNthCallAndTheTimesAfterIt) {
  TFile File(FName, 0);
  ASSERT_TRUE(HandleIsFile(File.Handle()));
  sys::ResetCallCounts();
  sys::ArmFault({Op::WriteFile, 2, ERROR_DISK_FULL, 0, 2});
  const std::string Data = Bytes(10);
  BOOL Results[5];
  DWORD Codes[5];
  DWORD Done[5];
  for (int I = 0; I < 5; ++I) {
    // Neither 99 nor a cleared error code can pass for a result: a zero count and ERROR_DISK_FULL
    // must come from the refused call itself.
    Done[I] = 99;
    SetLastError(0);
    Results[I] = WriteFile(File.Handle(), Data.data(), 10, &Done[I], nullptr);
    Codes[I] = GetLastError();
  }
  EXPECT_TRUE(Results[0]);
  EXPECT_FALSE(Results[1]);
  EXPECT_EQ(Codes[1], static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Done[1], 0u);
  EXPECT_FALSE(Results[2]);
  EXPECT_EQ(Codes[2], static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_TRUE(Results[3]);
  EXPECT_TRUE(Results[4]);
  EXPECT_EQ(Done[4], 10u);
  EXPECT_EQ(sys::CallCount(Op::WriteFile), 5u);  // faulted calls counted too
  // Three writes of 10 bytes went through.
  EXPECT_EQ(FileSize(), 30u);                    // the refused writes wrote nothing
}

struct TShortCase {
  const char* Name;
  Op Call;
  bool Overlapped;
  // How many bytes fewer than asked the call is to move. Moved is 100 less this, but not below
  // zero: 30 gives 70, and 500 gives 0.
  int64_t ShortBy;
  DWORD Moved;  // of 100 bytes asked
};

void PrintTo(const TShortCase& C, std::ostream* Out) { *Out << C.Name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ShortTransfer : public TSeamTest, public ::testing::WithParamInterface<TShortCase> {};

// The real transfer is made with the smaller count: the file, the memory, the
// count and the file pointer all agree on it.
TEST_P(ShortTransfer, MovesShortByFewerBytesAndReportsTheTrueCount) {
  const TShortCase& C = GetParam();
  const std::string Data = Bytes(100);
  // A read needs content to move; a write case must start from an empty file, as its final size is
  // compared with Moved.
  if (C.Call == Op::ReadFile) WriteWholeFile(FName, Data);
  TFile File(FName, C.Overlapped ? FILE_FLAG_OVERLAPPED : 0);
  ASSERT_TRUE(HandleIsFile(File.Handle()));
  std::string Buffer(100, '#');
  TEvent Event;
  // The zeroed offset starts the transfer at the beginning of the file. The record, its event and
  // the buffer must outlive the transfer, which the wait below ensures.
  OVERLAPPED Ov{};
  Ov.hEvent = Event.Handle();
  OVERLAPPED* const Record = C.Overlapped ? &Ov : nullptr;

  sys::ArmFault({C.Call, 1, 0, C.ShortBy});
  DWORD Done = 12345;
  const BOOL Started = C.Call == Op::WriteFile ? WriteFile(File.Handle(), Data.data(), 100, &Done, Record)
                                               : ReadFile(File.Handle(), Buffer.data(), 100, &Done, Record);
  if (C.Overlapped) {
    // An overlapped call may finish at once or report ERROR_IO_PENDING, and both are good starts.
    // GetOverlappedResult then waits, because of TRUE, and stores the final count in Done.
    ASSERT_TRUE(Started || GetLastError() == ERROR_IO_PENDING) << GetLastError();
    ASSERT_TRUE(GetOverlappedResult(File.Handle(), &Ov, &Done, TRUE)) << GetLastError();
  } else {
    ASSERT_TRUE(Started) << GetLastError();
    // Checked for synchronous handles only, since the system keeps no file pointer for overlapped
    // ones.
    EXPECT_EQ(SetFilePointer(File.Handle(), 0, nullptr, FILE_CURRENT), C.Moved);
  }
  EXPECT_EQ(Done, C.Moved);
  if (C.Call == Op::WriteFile) {
    EXPECT_EQ(FileSize(), C.Moved);
    EXPECT_EQ(ReadWholeFile(FName), Data.substr(0, C.Moved));
  } else {
    // The '#' filling must survive behind the moved bytes: with 70 moved, the last 30 are still
    // '#'.
    EXPECT_EQ(Buffer, Data.substr(0, C.Moved) + std::string(100 - C.Moved, '#'));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortTransfer,
                         ::testing::Values(TShortCase{"SyncWrite", Op::WriteFile, false, 30, 70},
                                           TShortCase{"SyncRead", Op::ReadFile, false, 30, 70},
                                           TShortCase{"OverlappedWrite", Op::WriteFile, true, 30, 70},
                                           TShortCase{"OverlappedRead", Op::ReadFile, true, 30, 70},
                                           TShortCase{"SyncWriteCutToNothing", Op::WriteFile, false, 500, 0},
                                           TShortCase{"SyncReadCutToNothing", Op::ReadFile, false, 100, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A handle CreateFile did not make (here a duplicate of one it made, and an event)
// is neither counted nor faulted, and the fault stays armed for one it made.
TEST_F(FaultSeam, LeavesHandlesCreateFileDidNotOpenAlone) {
  // A duplicate of a handle CreateFile made is another handle on the file.
  const HANDLE Opened = CreateFileA(FName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_TRUE(HandleIsFile(Opened));
  HANDLE Other = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Opened, GetCurrentProcess(), &Other, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  CloseHandle(Opened);
  ASSERT_TRUE(HandleIsFile(Other));
  const HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  sys::ResetCallCounts();
  sys::ArmFault({Op::WriteFile, 1, ERROR_DISK_FULL});
  sys::ArmFault({Op::GetFileSize, 1, ERROR_ACCESS_DENIED});
  sys::ArmFault({Op::CloseHandle, 1, ERROR_INVALID_HANDLE});

  DWORD Done = 0;
  EXPECT_TRUE(WriteFile(Other, "abcdefghij", 10, &Done, nullptr));
  EXPECT_EQ(Done, 10u);
  EXPECT_EQ(GetFileSize(Other, nullptr), 10u);
  EXPECT_TRUE(CloseHandle(Event));
  EXPECT_TRUE(CloseHandle(Other));
  for (Op Call : {Op::WriteFile, Op::GetFileSize, Op::CloseHandle}) EXPECT_EQ(sys::CallCount(Call), 0u);

  TFile Mine(FName, 0);
  EXPECT_FALSE(WriteFile(Mine.Handle(), "x", 1, &Done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(sys::CallCount(Op::WriteFile), 1u);
  EXPECT_EQ(FileSize(), 10u);
  sys::ClearFaults();  // before Mine goes: its close must be real
}

// What a test can look at once a call has been refused.
struct TRefusal {
  HANDLE Handle;
  // A reference to the fixture's file name, so a TRefusal must not outlive the test body that
  // builds it.
  const std::string& Name;
};

struct TRefusedCase {
  const char* Name;
  Op Call;
  // Makes the call; true when it reported failure.
  std::function<bool(const TRefusal&)> Refused;
  // Checks, with no fault armed, that the refused call did nothing.
  std::function<void(const TRefusal&)> NothingDone;
};

void PrintTo(const TRefusedCase& C, std::ostream* Out) { *Out << C.Name; }

class RefusedCall : public TSeamTest, public ::testing::WithParamInterface<TRefusedCase> {};

// The pointer is set to 40 beforehand so that a call which did its work would show: a read or
// write of 10 bytes would leave it at 50, and the seek at 90.
TEST_P(RefusedCall, FailsWithTheCodeAndDoesNothing) {
  const TRefusedCase& C = GetParam();
  WriteWholeFile(FName, Bytes(100));
  TFile File(FName, 0);
  ASSERT_TRUE(HandleIsFile(File.Handle()));
  ASSERT_EQ(SetFilePointer(File.Handle(), 40, nullptr, FILE_BEGIN), 40u);
  const TRefusal R{File.Handle(), FName};
  {
    // The fault lives only in this block, because NothingDone often makes the same kind of call
    // again and needs the real answer.
    sys::ScopedFault Fault({C.Call, 1, ERROR_NETNAME_DELETED});
    SetLastError(0);
    EXPECT_TRUE(C.Refused(R));
    // Refused must make no other Win32 call after the refused one, or that call could replace the
    // code checked here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NETNAME_DELETED));
  }
  C.NothingDone(R);
}

// A move of zero bytes from the current position returns the position and leaves it unchanged.
DWORD Pointer(HANDLE Handle) { return SetFilePointer(Handle, 0, nullptr, FILE_CURRENT); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCall,
    ::testing::Values(
        TRefusedCase{"CreateFile", Op::CreateFile,
                     [](const TRefusal& R) {
                       return CreateFileA((R.Name + ".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                          nullptr) == INVALID_HANDLE_VALUE;
                     },
                     [](const TRefusal& R) { EXPECT_FALSE(std::filesystem::exists(R.Name + ".new")); }},
        TRefusedCase{"CreateFileW", Op::CreateFile,
                     [](const TRefusal& R) {
                       const std::wstring Name = std::filesystem::path(R.Name + ".wide").wstring();
                       return CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) ==
                              INVALID_HANDLE_VALUE;
                     },
                     [](const TRefusal& R) { EXPECT_FALSE(std::filesystem::exists(R.Name + ".wide")); }},
        TRefusedCase{"FlushFileBuffers", Op::FlushFileBuffers,
                     [](const TRefusal& R) { return !FlushFileBuffers(R.Handle); },
                     [](const TRefusal& R) { EXPECT_TRUE(FlushFileBuffers(R.Handle)) << GetLastError(); }},
        TRefusedCase{"CloseHandle", Op::CloseHandle, [](const TRefusal& R) { return !CloseHandle(R.Handle); },
                     [](const TRefusal& R) {  // still open: the fixture's close is the real one
                       TCreateFileCall Info;
                       EXPECT_TRUE(QueryHandleInfo(R.Handle, Info));
                       EXPECT_EQ(Pointer(R.Handle), 40u);
                     }},
        TRefusedCase{"SyncRead", Op::ReadFile,
                     [](const TRefusal& R) {
                       char Buf[10];
                       DWORD Done = 7;
                       return !ReadFile(R.Handle, Buf, 10, &Done, nullptr) && Done == 0;
                     },
                     [](const TRefusal& R) { EXPECT_EQ(Pointer(R.Handle), 40u); }},
        TRefusedCase{"SyncWrite", Op::WriteFile,
                     [](const TRefusal& R) {
                       DWORD Done = 7;
                       return !WriteFile(R.Handle, "0123456789", 10, &Done, nullptr) && Done == 0;
                     },
                     [](const TRefusal& R) {
                       EXPECT_EQ(Pointer(R.Handle), 40u);
                       EXPECT_EQ(ReadWholeFile(R.Name), Bytes(100));
                     }},
        TRefusedCase{"SetFilePointer", Op::SetFilePointer,
                     [](const TRefusal& R) {
                       return SetFilePointer(R.Handle, 90, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER;
                     },
                     [](const TRefusal& R) { EXPECT_EQ(Pointer(R.Handle), 40u); }},
        TRefusedCase{"GetFileSize", Op::GetFileSize,
                     [](const TRefusal& R) { return GetFileSize(R.Handle, nullptr) == INVALID_FILE_SIZE; },
                     [](const TRefusal& R) { EXPECT_EQ(GetFileSize(R.Handle, nullptr), 100u); }},
        TRefusedCase{"GetDiskFreeSpace", Op::GetDiskFreeSpace,
                     [](const TRefusal&) {
                       DWORD Spc = 0, Bps = 0, Free = 0, Total = 0;
                       return !GetDiskFreeSpaceA(nullptr, &Spc, &Bps, &Free, &Total) && Bps == 0;
                     },
                     [](const TRefusal&) {
                       DWORD Spc = 0, Bps = 0, Free = 0, Total = 0;
                       EXPECT_TRUE(GetDiskFreeSpaceA(nullptr, &Spc, &Bps, &Free, &Total));
                     }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The hooks run on every thread: faults armed once are shared out exactly,
// and every call is counted, while threads open, write and close at once.
// Refused calls cost next to nothing, so most calls are refused to make the
// threads meet in the seam; a few rounds give a race more chances to show.
TEST_F(FaultSeam, ThreadsShareTheArmedFaultsExactly) {
  // Eight threads with 4000 writes each make 32000 calls a round, of which 30000 are refused and
  // 2000 write one byte each. As there are more calls than faults, each round uses up its own and
  // leaves none for the next.
  constexpr int kRounds = 8;
  constexpr int kThreads = 8;
  constexpr int kWrites = 4000;
  constexpr int kFaulted = 30000;
  // Gives each thread a file of its own, a.dat to h.dat, so the sizes can simply be added up.
  const auto NameOf = [&](int T) { return FDir.File(std::string(1, static_cast<char>('a' + T)) + ".dat"); };
  for (int Round = 0; Round < kRounds; ++Round) {
    SCOPED_TRACE(Round);
    sys::ResetCallCounts();
    sys::ArmFault({Op::WriteFile, 1, ERROR_DISK_FULL, 0, kFaulted});
    // The threads only count; the checks are made on the main thread once all have been joined.
    std::atomic<int> Failed{0};
    std::atomic<int> Unknown{0};
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T) {
      // T is captured by value because the loop goes on changing it; what is captured by reference
      // outlives the threads, which are joined within the round.
      Threads.emplace_back([&, T] {
        // CREATE_ALWAYS empties the file left by the round before. File is destroyed as the
        // thread's function ends, so its close is counted before the join returns.
        TFile File(NameOf(T), 0, CREATE_ALWAYS);
        TCreateFileCall Info;
        if (!QueryHandleInfo(File.Handle(), Info)) Unknown.fetch_add(1);
        for (int I = 0; I < kWrites; ++I) {
          DWORD Done = 0;
          if (!WriteFile(File.Handle(), "w", 1, &Done, nullptr)) Failed.fetch_add(1);
        }
      });
    }
    for (auto& T : Threads) T.join();
    EXPECT_EQ(Unknown.load(), 0);
    EXPECT_EQ(Failed.load(), kFaulted);
    EXPECT_EQ(sys::CallCount(Op::WriteFile), static_cast<uint64_t>(kThreads * kWrites));
    EXPECT_EQ(sys::CallCount(Op::CreateFile), static_cast<uint64_t>(kThreads));
    EXPECT_EQ(sys::CallCount(Op::CloseHandle), static_cast<uint64_t>(kThreads));
    uint64_t Written = 0;
    for (int T = 0; T < kThreads; ++T) Written += std::filesystem::file_size(NameOf(T));
    EXPECT_EQ(Written, static_cast<uint64_t>(kThreads * kWrites - kFaulted));
  }
}

// A name past MAX_PATH without the \\?\ prefix is refused by both calls,
// as Windows refuses it to a program without the long-path opt-in; with the
// prefix it opens.
TEST_F(FaultSeam, NamePastMaxPathIsRefusedUnlessPrefixed) {
  const std::string Long = FDir.Path() + "\\" + std::string(300 - FDir.Path().size(), 'n');
  ASSERT_GE(Long.size(), 300u);
  SetLastError(0);
  EXPECT_EQ(CreateFileA(Long.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  const std::wstring Wide = std::filesystem::path(Long).wstring();
  SetLastError(0);
  EXPECT_EQ(CreateFileW(Wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  const std::wstring Prefixed = L"\\\\?\\" + Wide;
  const HANDLE H = CreateFileW(Prefixed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_TRUE(HandleIsFile(H)) << GetLastError();
  CloseHandle(H);
  EXPECT_TRUE(DeleteFileW(Prefixed.c_str()));
}

}  // namespace
