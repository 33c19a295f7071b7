// The write benchmark's test data: the numbers 1 to 1000 as decimal text, and
// the line end that follows each of them in every output.
#pragma once

#include <cstdint>

// One number's text. Text holds the characters followed by zero bytes, so
// every entry has 8 readable bytes from its first character: the cursor method
// copies 4 or 8 bytes at once whatever Len is.
struct TTestItem {
  int32_t Len;   // characters in Text, 1 to 4
  char Text[8];  // the characters, then zeros
};

inline constexpr int32_t TestDataCount = 1000;

// Entry k - 1 holds the number k. Filled by GenerateTestData.
extern TTestItem TestData[TestDataCount];

// Carriage return and line feed, ending every item.
inline constexpr char CRLF[2] = {13, 10};

// Passes over TestData in each output file.
inline constexpr int32_t TestPasses = 22000;

// Bytes of one pass: 9 items of 1 character, 90 of 2, 900 of 3 and one of 4,
// each with its line end. An output holds TestPasses of them: 107,646,000.
inline constexpr int64_t PassBytes = 9 * 3 + 90 * 4 + 900 * 5 + 6;

// Fills TestData with the decimal text of 1 to 1000: no sign, no leading
// zeros, no blanks.
void GenerateTestData();
