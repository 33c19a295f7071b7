// Requests of the Linux back end beyond one at a time: one thread with
// several in flight at once, and threads that each make a request and end.
// Each request moves its own bytes, and what carried the requests goes back
// for the next ones: threads that have ended leave no descriptor behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../OverlappedRig.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>
#include "support/HandleCount.h"
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

constexpr DWORD kPiece = 4096;

OVERLAPPED At(uint64_t Position) {
  OVERLAPPED Ov{};
  Ov.Offset = static_cast<DWORD>(Position);
  Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);
  return Ov;
}

std::string Piece(int I) { return std::string(kPiece, static_cast<char>('a' + I % 26)); }

class ManyRequests : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

// Six at once: more than a thread keeps ready for its next requests, fewer
// than one thread may have in flight. The rounds after the first find all
// they need ready: they open no descriptor.
TEST_P(ManyRequests, SeveralInFlightFromOneThreadEachLandWhereTheyAsk) {
  constexpr int kAtOnce = 6;
  const std::string Name = Dir.File("many");
  const HANDLE H = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(H));
  std::string Want;
  int64_t AfterFirst = -1;
  for (int Round = 0; Round < 3; ++Round) {
    std::vector<std::string> Data;
    Data.reserve(kAtOnce);
    std::vector<OVERLAPPED> Ovs;
    for (int I = 0; I < kAtOnce; ++I) {
      Data.push_back(Piece(Round * kAtOnce + I));
      Ovs.push_back(At(Want.size() + static_cast<uint64_t>(I) * kPiece));
    }
    for (int I = 0; I < kAtOnce; ++I) StartWrite(H, Data[I], Ovs[I]);
    for (int I = 0; I < kAtOnce; ++I) ExpectOutcome(Wait(H, Ovs[I]), TRUE, kPiece, ERROR_SUCCESS);
    for (const std::string& D : Data) Want += D;
    if (Round == 0) AfterFirst = OpenHandleCount();
  }
  const int64_t AfterLast = OpenHandleCount();
  EXPECT_TRUE(CloseHandle(H));
  EXPECT_TRUE(ReadWholeFile(Name) == Want);
  if (AfterFirst < 0) GTEST_SKIP() << "the system does not tell the process's descriptor count";
  EXPECT_EQ(AfterLast, AfterFirst) << "descriptors opened by the later rounds";
}

TEST_P(ManyRequests, ThreadsThatEndLeaveNothingOpen) {
  const std::string Name = Dir.File("threads");
  const HANDLE H = OpenOverlappedWriter(Name);
  ASSERT_TRUE(HandleIsFile(H));
  const auto OneThread = [H](int I) {
    std::thread([H, I] {
      const std::string Data = Piece(I);
      OVERLAPPED Ov = At(static_cast<uint64_t>(I) * kPiece);
      StartWrite(H, Data, Ov);
      ExpectOutcome(Wait(H, Ov), TRUE, kPiece, ERROR_SUCCESS);
    }).join();
  };
  OneThread(0);  // what the first request makes stays for the later ones
  const int64_t Before = OpenHandleCount();
  constexpr int kThreads = 40;
  for (int I = 1; I < kThreads; ++I) OneThread(I);
  const int64_t After = OpenHandleCount();
  EXPECT_TRUE(CloseHandle(H));
  std::string Want;
  for (int I = 0; I < kThreads; ++I) Want += Piece(I);
  EXPECT_TRUE(ReadWholeFile(Name) == Want);
  if (Before < 0) GTEST_SKIP() << "the system does not tell the process's descriptor count";
  EXPECT_LE(After - Before, 1) << "descriptors left by threads that have ended";
}

BRIMSELS_ON_EVERY_BACKEND(ManyRequests);

}  // namespace
