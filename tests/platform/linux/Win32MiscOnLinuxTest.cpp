// The Linux back end's clock, OEM conversion and events.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/linux/EndChild.h"

using namespace Brimsels;

namespace {

TEST(GetTickCount, IsTheMonotonicClockInMillisecondsOn32Bits) {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  const uint64_t Ms = static_cast<uint64_t>(Now.tv_sec) * 1000 + static_cast<uint64_t>(Now.tv_nsec) / 1000000;
  const DWORD Tick = GetTickCount();
  EXPECT_LT(static_cast<DWORD>(Tick - static_cast<DWORD>(Ms)), 1000u);  // 32-bit difference, wrap-safe
  EXPECT_LE(static_cast<DWORD>(GetTickCount() - Tick), 1000u);
}

// A Linux terminal takes the bytes as they are, so there is nothing to
// convert. (Windows maps the upper half from the ANSI to the OEM code page.)
TEST(CharToOemBuffA, LeavesEveryByteUnchanged) {
  std::string Text(256, '\0');
  for (int I = 0; I < 256; ++I) Text[I] = static_cast<char>(I);
  std::string Copy(256, 'x');
  EXPECT_TRUE(CharToOemBuffA(Text.data(), Copy.data(), 256));
  EXPECT_EQ(Copy, Text);
  std::string InPlace = Text;
  EXPECT_TRUE(CharToOemBuffA(InPlace.data(), InPlace.data(), 256));
  EXPECT_EQ(InPlace, Text);
}

// Events hold no descriptor while there are few at once, and past that an
// eventfd each; either way every event is a handle of its own that
// CloseHandle closes once (a second close fails as on any closed handle),
// that no file call takes for a file, and whose number a later event reuses.
TEST(CreateEventA, ManyAtOnceAreDistinctHandlesEachClosedOnce) {
  std::vector<HANDLE> Events;
  for (int I = 0; I < 100; ++I) {
    Events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(HandleIsFile(Events.back())) << I;
  }
  EXPECT_EQ(std::set<HANDLE>(Events.begin(), Events.end()).size(), Events.size());
  DWORD High = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFileSize(Events.front(), &High), INVALID_FILE_SIZE);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  for (const HANDLE E : Events) EXPECT_TRUE(CloseHandle(E)) << E;
  for (const HANDLE E : Events) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(E)) << E;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << E;
  }
  const HANDLE Again = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(Again, Events.front());
  EXPECT_TRUE(CloseHandle(Again));
}

// Past the events that hold no descriptor, an event that cannot have its
// eventfd fails with the system's reason and a handle that is no handle
// (not 0, which here is standard input). In a child: the limit on open
// descriptors is lowered for the whole process.
TEST(CreateEventA, PastTheFewWithoutADescriptorAMissingDescriptorFails) {
  const pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    std::vector<HANDLE> Events;
    for (int I = 0; I < 64; ++I) {
      Events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
      if (!HandleIsFile(Events.back())) EndChild(10);
    }
    rlimit Was{};
    if (getrlimit(RLIMIT_NOFILE, &Was) != 0) EndChild(11);
    const rlimit None{0, Was.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &None) != 0) EndChild(11);
    SetLastError(ERROR_SUCCESS);
    const HANDLE Refused = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    setrlimit(RLIMIT_NOFILE, &Was);  // so that a coverage build can write its counters
    if (Refused != INVALID_HANDLE_VALUE) EndChild(12);
    if (GetLastError() != 4) EndChild(13);  // ERROR_TOO_MANY_OPEN_FILES
    for (const HANDLE E : Events)
      if (!CloseHandle(E)) EndChild(14);
    EndChild(0);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
