/*
 * Checks the generated table against text built separately from each number, adding up line
 * lengths to confirm the size of a pass.
 */
#include "apps/pourtimer/TestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TestData, EveryEntryIsItsNumberFollowedByZerosToEightBytes) {
  GenerateTestData();
  int64_t PassLength = 0;
  for (int32_t K = 1; K <= TestDataCount; ++K) {
    const TTestItem& Item = TestData[K - 1];
    const std::string Digits = std::to_string(K);
    ASSERT_EQ(Item.Len, static_cast<int32_t>(Digits.size())) << K;
    char Expected[8] = {};
    std::memcpy(Expected, Digits.data(), Digits.size());
    ASSERT_EQ(std::memcmp(Item.Text, Expected, sizeof Expected), 0) << K;
    // The 2 is the CR LF after each number: 9 * 3 + 90 * 4 + 900 * 5 + 6 gives 4893 bytes.
    PassLength += Item.Len + 2;
  }
  EXPECT_EQ(PassLength, PassBytes);
  EXPECT_EQ(PassBytes * TestPasses, 107646000);
}

}  // namespace
