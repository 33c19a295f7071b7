// The release numbers that start-up takes from the system. On Windows they
// are checked against the system's own answer, asked again here, so that a
// failed or garbled query at start-up (every field 0, or the minor number
// taken from the major) shows; Linux reports NT 10.0 for good.
#include <gtest/gtest.h>

#include <Brimsels/platform/rtl/OSVersion.h>
#include <Brimsels/platform/Win32.h>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Brimsels;

namespace {

TEST(OSVersion, TheNumbersAreThoseOfTheRunningSystem) {
#ifdef _WIN32
  OSVERSIONINFOEXA Asked{};
  Asked.dwOSVersionInfoSize = sizeof Asked;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&Asked)));
#pragma GCC diagnostic pop
  EXPECT_EQ(Win32Platform, Asked.dwPlatformId);
  EXPECT_EQ(Win32MajorVersion, Asked.dwMajorVersion);
  EXPECT_EQ(Win32MinorVersion, Asked.dwMinorVersion);
  // Every release this runs on is NT 5 or later.
  EXPECT_EQ(Win32Platform, 2u);
  EXPECT_GE(Win32MajorVersion, 5u);
#else
  EXPECT_EQ(Win32Platform, 2u);
  EXPECT_EQ(Win32MajorVersion, 10u);
  EXPECT_EQ(Win32MinorVersion, 0u);
#endif
}

}  // namespace
