// The clock, the OEM conversion and events as both back ends give them
// (the Linux back end's own choices: linux/Win32MiscOnLinuxTest.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <Brimsels/platform/Win32.h>

using namespace Brimsels;

namespace {

// Milliseconds, on the clock that only goes forward (Windows counts from the
// boot, the Linux back end from CLOCK_MONOTONIC's start).
TEST(GetTickCount, CountsMillisecondsAsTheSteadyClockGoes) {
  using namespace std::chrono;
  const auto Start = steady_clock::now();
  const DWORD Tick = GetTickCount();
  std::this_thread::sleep_for(milliseconds(300));
  const DWORD Ticked = GetTickCount() - Tick;  // 32-bit difference, wrap-safe
  const auto Elapsed = duration_cast<milliseconds>(steady_clock::now() - Start).count();
  EXPECT_GE(Ticked, 250u);
  // GetTickCount may lag the clock by one tick of the system timer (16 ms on Windows).
  EXPECT_LE(static_cast<long long>(Ticked), Elapsed + 50);
}

// The program's texts are plain ASCII, which every OEM code page keeps as it is.
TEST(CharToOemBuffA, KeepsAsciiAsItIs) {
  std::string Text(128, '\0');
  for (int I = 0; I < 128; ++I) Text[I] = static_cast<char>(I);
  std::string Copy(128, 'x');
  EXPECT_TRUE(CharToOemBuffA(Text.data(), Copy.data(), 128));
  EXPECT_EQ(Copy, Text);
  std::string InPlace = Text;
  EXPECT_TRUE(CharToOemBuffA(InPlace.data(), InPlace.data(), 128));
  EXPECT_EQ(InPlace, Text);
}

TEST(CreateEventA, GivesAHandleThatCloseHandleReleases) {
  const HANDLE E = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Windows fails with NULL, the Linux back end with INVALID_HANDLE_VALUE.
  ASSERT_TRUE(E != HANDLE{} && HandleIsFile(E));
  EXPECT_TRUE(CloseHandle(E));
}

}  // namespace
