// The Linux back end's clock and OEM conversion.
#include <time.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Brimsels/platform/Win32.h>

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

}  // namespace
