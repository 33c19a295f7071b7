/*
 * Fills the shared table in place, one entry per number.
 */
#include "apps/pourtimer/TestData.h"

#include <charconv>
#include <cstring>

TTestItem TestData[TestDataCount];

void GenerateTestData() {
  for (int32_t K = 1; K <= TestDataCount; ++K) {
    TTestItem& Item = TestData[K - 1];
    std::memset(Item.Text, 0, sizeof Item.Text);
    const auto Result = std::to_chars(Item.Text, Item.Text + sizeof Item.Text, K);
    // to_chars writes no terminator, so its stopping point gives the length: 4 for 1000.
    Item.Len = static_cast<int32_t>(Result.ptr - Item.Text);
  }
}
