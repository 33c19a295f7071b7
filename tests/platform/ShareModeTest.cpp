// Share modes through plain CreateFileA and CloseHandle, so that the same
// cases hold on Windows and on Linux: a second open of a file gets in exactly
// when its access is allowed by the share mode of the open already there, and
// that open's access by its own share mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#include "support/linux/EndChild.h"
#endif

#include <Brimsels/platform/Win32.h>
#include "support/Platform.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareWrite = FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct TOpenArgs {
  DWORD Access, Share;
};

HANDLE Open(const std::string& Name, TOpenArgs Args, DWORD Disposition = OPEN_EXISTING) {
  return CreateFileA(Name.c_str(), Args.Access, Args.Share, nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, 0);
}

// 0 when the open got in (its handle is closed again), else its error code.
DWORD TryOpen(const std::string& Name, TOpenArgs Args) {
  const HANDLE H = Open(Name, Args);
  if (!HandleIsFile(H)) return GetLastError();
  CloseHandle(H);
  return 0;
}

struct TShareCase {
  const char* Name;
  TOpenArgs First, Second;
  bool SecondOpens;
};

const TShareCase kShareCases[] = {
    {"TwoReadersSharingRead", {kRead, kShareRead}, {kRead, kShareRead}, true},
    {"ReaderSharingNothingKeepsAReaderOut", {kRead, 0}, {kRead, kShareAll}, false},
    {"ReaderSharingNothingIsKeptOutByAReader", {kRead, kShareAll}, {kRead, 0}, false},
    {"ReaderSharingNothingKeepsAWriterOut", {kRead, 0}, {kWrite, kShareAll}, false},
    // A writer that shares everything and a reader that shares only reading,
    // in either order.
    {"ReaderSharingReadKeepsAWriterSharingAllOut", {kRead, kShareRead}, {kWrite, kShareAll}, false},
    {"ReaderSharingReadCannotJoinAWriterSharingAll", {kWrite, kShareAll}, {kRead, kShareRead}, false},
    {"ReaderSharingAllJoinsAWriterSharingAll", {kWrite, kShareAll}, {kRead, kShareAll}, true},
    {"WriterSharingAllJoinsAReaderSharingAll", {kRead, kShareAll}, {kWrite, kShareAll}, true},
    {"WriterSharingReadLetsAReaderSharingWriteIn", {kWrite, kShareRead}, {kRead, kShareAll}, true},
    {"WriterSharingReadKeepsAReaderSharingReadOut", {kWrite, kShareRead}, {kRead, kShareRead}, false},
    {"WriterSharingReadKeepsAWriterOut", {kWrite, kShareRead}, {kWrite, kShareAll}, false},
    // A reader that shares only writing denies reading to those after it.
    {"ReaderSharingWriteLetsAWriterSharingReadIn", {kRead, kShareWrite}, {kWrite, kShareRead}, true},
    {"ReaderSharingWriteKeepsAReaderOut", {kRead, kShareWrite}, {kRead, kShareAll}, false},
    {"TwoWritersSharingWrite", {kWrite, kShareWrite}, {kWrite, kShareWrite}, true},
    {"WriterSharingNothingKeepsAReaderSharingAllOut", {kWrite, 0}, {kRead, kShareAll}, false},
    {"WriterSharingNothingKeepsAWriterSharingNothingOut", {kWrite, 0}, {kWrite, 0}, false},
    {"TwoReadWritersSharingAll", {kReadWrite, kShareAll}, {kReadWrite, kShareAll}, true},
    {"ReadWriterSharingAllKeepsAReaderSharingReadOut", {kReadWrite, kShareAll}, {kRead, kShareRead}, false},
    {"ReadWriterSharingReadLetsAReaderSharingAllIn", {kReadWrite, kShareRead}, {kRead, kShareAll}, true},
    {"ReadWriterSharingReadKeepsAWriterOut", {kReadWrite, kShareRead}, {kWrite, kShareAll}, false},
    // An open with neither access neither holds nor is held off.
    {"OpenWithoutAccessHoldsNothing", {0, 0}, {kReadWrite, 0}, true},
    {"OpenWithoutAccessIsRefusedByNothing", {kReadWrite, 0}, {0, 0}, true},
};

// gtest shows a failing case by its name.
void PrintTo(const TShareCase& C, std::ostream* Os) { *Os << C.Name; }

class ShareMode : public ::testing::TestWithParam<TShareCase> {
 protected:
  void SetUp() override { WriteWholeFile(Name, "data"); }
  TTempDir Dir;
  const std::string Name = Dir.File("f");
};

TEST_P(ShareMode, DecidesWithinOneProcess) {
  const TShareCase& C = GetParam();
  const HANDLE First = Open(Name, C.First);
  ASSERT_TRUE(HandleIsFile(First)) << GetLastError();
  EXPECT_EQ(TryOpen(Name, C.Second), C.SecondOpens ? 0u : ERROR_SHARING_VIOLATION);
  // The first open is still whole after the second, refused or not.
  EXPECT_EQ(TryOpen(Name, C.Second), C.SecondOpens ? 0u : ERROR_SHARING_VIOLATION);
  CloseHandle(First);
  // Once the first opener is gone, nothing stands in the way.
  EXPECT_EQ(TryOpen(Name, C.Second), 0u);
}

TEST_P(ShareMode, DecidesAcrossProcesses) {
  BRIMSELS_SKIP_ON_WINDOWS("fork is Linux's own");
#ifndef _WIN32
  const TShareCase& C = GetParam();
  const HANDLE First = Open(Name, C.First);
  ASSERT_TRUE(HandleIsFile(First)) << GetLastError();
  const pid_t Pid = fork();
  if (Pid == 0) EndChild(static_cast<int>(TryOpen(Name, C.Second)));
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), C.SecondOpens ? 0 : static_cast<int>(ERROR_SHARING_VIOLATION));
  CloseHandle(First);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareMode, ::testing::ValuesIn(kShareCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Beside several opens at once, a newcomer is decided against each of them:
// the one that keeps it out may have come first, last or in between, and
// opens that let it in may surround it.
TEST(ShareModes, NewcomerIsDecidedAgainstEveryOpenAlreadyThere) {
  TTempDir Dir;
  const std::string Name = Dir.File("f");
  WriteWholeFile(Name, "data");
  const TOpenArgs ReaderAll{kRead, kShareAll}, WriterAll{kWrite, kShareAll}, BothAll{kReadWrite, kShareAll},
      ReaderRead{kRead, kShareRead}, ReaderWrite{kRead, kShareWrite}, WriterRead{kWrite, kShareRead},
      WriterWrite{kWrite, kShareWrite};
  const struct {
    const char* Step;
    std::vector<TOpenArgs> Holders;  // none keeps another out
    TOpenArgs Newcomer;
    bool Opens;
  } Cases[] = {
      {"a writer among opens that share all", {ReaderAll, WriterAll, BothAll, WriterAll}, WriterAll, true},
      {"a writer beside readers, one sharing only reading", {ReaderAll, ReaderRead, ReaderAll}, WriterAll, false},
      {"a reader sharing reading beside a writer", {ReaderAll, ReaderAll, WriterAll}, ReaderRead, false},
      {"a reader sharing reading beside readers", {ReaderAll, ReaderRead, ReaderRead}, ReaderRead, true},
      {"a reader beside writers that deny reading", {WriterWrite, WriterWrite, WriterAll}, ReaderAll, false},
      {"a writer beside writers that deny reading", {WriterWrite, WriterAll, WriterWrite}, WriterAll, true},
      {"a reader beside a reader that denies reading and a writer", {ReaderWrite, WriterRead}, ReaderAll, false},
      {"a writer beside a reader that denies reading and a writer", {ReaderWrite, WriterRead}, WriterAll, false},
  };
  for (const auto& C : Cases) {
    std::vector<size_t> Order(C.Holders.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
    do {
      SCOPED_TRACE(testing::Message() << C.Step << ", holders opened in the order " << testing::PrintToString(Order));
      std::vector<HANDLE> Held;
      for (const size_t I : Order) {
        Held.push_back(Open(Name, C.Holders[I]));
        ASSERT_TRUE(HandleIsFile(Held.back())) << GetLastError();
      }
      EXPECT_EQ(TryOpen(Name, C.Newcomer), C.Opens ? 0u : ERROR_SHARING_VIOLATION);
      for (const HANDLE H : Held) CloseHandle(H);
    } while (std::next_permutation(Order.begin(), Order.end()));
    EXPECT_EQ(TryOpen(Name, C.Newcomer), 0u) << C.Step;
  }
}

TEST(ShareModes, RefusedCreateAlwaysLeavesTheHoldersContent) {
  TTempDir Dir;
  const std::string Name = Dir.File("held");
  WriteWholeFile(Name, "keep me");
  const HANDLE Holder = Open(Name, {kRead, kShareRead});
  ASSERT_TRUE(HandleIsFile(Holder));

  for (const TOpenArgs Intruder : {TOpenArgs{kWrite, kShareAll}, TOpenArgs{kWrite, 0}}) {
    EXPECT_FALSE(HandleIsFile(Open(Name, Intruder, CREATE_ALWAYS)));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  DWORD High = 0;
  EXPECT_EQ(GetFileSize(Holder, &High), 7u);
  CloseHandle(Holder);
  EXPECT_EQ(ReadWholeFile(Name), "keep me");

  const HANDLE Writer = Open(Name, {kWrite, 0}, CREATE_ALWAYS);
  ASSERT_TRUE(HandleIsFile(Writer));
  EXPECT_EQ(GetFileSize(Writer, &High), 0u);  // emptied once it was let in
  CloseHandle(Writer);
}

// Two opens that conflict, started at the same moment from two threads: one
// of them gets in, never both and never neither.
TEST(ShareModes, RacingConflictingOpensLetExactlyOneIn) {
  TTempDir Dir;
  const std::string Name = Dir.File("raced");
  WriteWholeFile(Name, "data");
  const TOpenArgs Pairs[][2] = {
      {{kRead, 0}, {kRead, 0}},
      {{kRead, kShareRead}, {kRead, kShareWrite}},
      {{kWrite, kShareAll}, {kRead, kShareRead}},
      {{kWrite, 0}, {kWrite, 0}},
  };
  for (const auto& Pair : Pairs) {
    SCOPED_TRACE(testing::Message() << Pair[0].Access << "/" << Pair[0].Share << " against " << Pair[1].Access
                                    << "/" << Pair[1].Share);
    int Both = 0;
    int Neither = 0;
    for (int Round = 0; Round < 200; ++Round) {
      std::atomic<int> Ready{0};
      std::atomic<bool> Go{false};
      HANDLE Got[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
      auto Racer = [&](int I) {
        Ready.fetch_add(1);
        while (!Go.load()) {
        }
        Got[I] = Open(Name, Pair[I]);
      };
      std::thread A(Racer, 0);
      std::thread B(Racer, 1);
      while (Ready.load() < 2) {
      }
      Go.store(true);
      A.join();
      B.join();
      const int In = (HandleIsFile(Got[0]) ? 1 : 0) + (HandleIsFile(Got[1]) ? 1 : 0);
      Both += In == 2;
      Neither += In == 0;
      for (HANDLE H : Got) {
        if (HandleIsFile(H)) CloseHandle(H);
      }
    }
    EXPECT_EQ(Both, 0);
    EXPECT_EQ(Neither, 0);
  }
}

}  // namespace
