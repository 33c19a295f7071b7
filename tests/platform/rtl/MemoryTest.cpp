// The run-time allocator behind GetMem: a request the process cannot have is
// refused by the system's own allocator and raised as EOutOfMemory, never
// handed back as a null pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Brimsels/platform/rtl/Exceptions.h>
#include <Brimsels/platform/rtl/Memory.h>
#include "support/Raised.h"

using namespace Brimsels;

namespace {

TEST(GetMem, AnImpossibleSizeRaisesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process on such a request instead of refusing it";
#endif
  // All of the address space, and more than half of it (a 32-bit process
  // has at most 2 or 3 GiB of it to give; a 64-bit one no 2^63 bytes).
  for (const size_t Size : {SIZE_MAX, SIZE_MAX / 2 + 1}) {
    SCOPED_TRACE(Size);
    void* P = nullptr;
    EXPECT_EQ(Raised([&] { P = GetMem(Size); }), "EOutOfMemory: Out of memory");
    EXPECT_EQ(P, nullptr);
  }
  void* P = GetMem(0);
  EXPECT_NE(P, nullptr);
  FreeMem(P);
}

}  // namespace
