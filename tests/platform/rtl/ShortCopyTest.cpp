// The short copy moves exactly the run: every byte of it, in order, and no
// byte outside it, read or written. Source and destination are heap blocks of
// exactly the run's size, so a read or write past either end is caught under
// AddressSanitizer; the destination also sits between guard bytes that must
// stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <Brimsels/platform/rtl/ShortCopy.h>

namespace {

TEST(ShortCopy, EveryLengthMovesItsRunAndNothingElse) {
  // Every length of each width's two copies and its boundaries, and runs
  // that go to memcpy.
  for (int32_t Size = 0; Size <= 40; ++Size) {
    SCOPED_TRACE(Size);
    std::vector<uint8_t> Src(static_cast<size_t>(Size));
    for (int32_t I = 0; I < Size; ++I) Src[static_cast<size_t>(I)] = static_cast<uint8_t>(0x40 + I);
    constexpr size_t Guard = 16;
    std::vector<uint8_t> Dst(static_cast<size_t>(Size) + 2 * Guard, 0xEE);
    Brimsels::CopyShortRun(Dst.data() + Guard, Src.data(), Size);
    for (size_t I = 0; I < Guard; ++I) {
      EXPECT_EQ(Dst[I], 0xEE) << "before the run, at " << I;
      EXPECT_EQ(Dst[Guard + static_cast<size_t>(Size) + I], 0xEE) << "after the run, at " << I;
    }
    for (int32_t I = 0; I < Size; ++I) EXPECT_EQ(Dst[Guard + static_cast<size_t>(I)], 0x40 + I) << "at " << I;
    // The run alone, in a block of its own size: nothing outside is touched.
    std::vector<uint8_t> Exact(static_cast<size_t>(Size), 0);
    Brimsels::CopyShortRun(Exact.data(), Src.data(), Size);
    EXPECT_EQ(Exact, Src);
  }
}

}  // namespace
