/*
 * Checks a failed open and a write-then-read round trip through helpers that return failures as
 * codes.
 */
#include <gtest/gtest.h>

#include "lib/stream/NoExceptions.h"
#include "support/TempDir.h"

namespace {

TEST(StreamNoExceptionsTest, TheCodeFormsWorkInCodeBuiltWithoutExceptions) {
  TTempDir Dir;
  EXPECT_EQ(NoExceptionsOpenMissing(Dir.File("missing.txt")), std::errc::no_such_file_or_directory);
  int64_t Sum = -1;
  const std::error_code Ec = NoExceptionsRoundTrip(Dir.File("rows.txt"), 100000, Sum);
  EXPECT_FALSE(Ec) << Ec.message();
  // The product, 10000100000, overflows 32 bits, so the first operand is 64-bit.
  EXPECT_EQ(Sum, int64_t{100000} * 100001 / 2);
}

}  // namespace
