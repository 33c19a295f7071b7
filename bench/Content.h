// The data both jobs work on, made here independently of the programs: 22,000
// passes of the numbers 1 to 1000, each followed by CR LF. The harness checks
// every written file against it and makes the read job's file from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t ContentPasses = 22000;
constexpr int32_t ItemsPerPass = 1000;
constexpr int64_t ContentSize = 107646000;
constexpr int64_t ContentSum = 11011000000;  // 22,000 times 500,500
constexpr const char* ReferenceName = "correct_file.txt";

// One pass: "1\r\n2\r\n...1000\r\n", 4,893 bytes.
const std::string& OnePass();

// An order-sensitive 64-bit hash over a byte stream fed in pieces of any size;
// the same bytes give the same hash however they are cut.
class THasher final {
 public:
  void Update(const void* Data, size_t Size);
  uint64_t Final() const;

 private:
  void Mix(uint64_t Word) {
    FState = (FState ^ Word) * 0x9E3779B97F4A7C15ull;
    FState ^= FState >> 29;
  }
  uint64_t FState = 0x243F6A8885A308D3ull;
  uint64_t FLength = 0;
  uint8_t FPending[8] = {};
  size_t FPendingCount = 0;  // bytes in FPending, always below 8
};

// The hash of the whole content.
uint64_t ContentHash();

// Size and hash of a file, read with read(2) through a buffer that is mapped
// and unmapped here, so the caller's resident memory does not grow. False with
// Error set when the file cannot be read.
bool HashFile(const std::string& Name, int64_t& Size, uint64_t& Hash, std::string& Error);

// Checks a written file against the content: "" when it matches, else why not.
std::string CheckWrittenFile(const std::string& Name);

// Makes Name with the content when there is no such file; returns "" when Name
// holds exactly the content, else why not (an existing file that differs is
// left as it is).
std::string EnsureReferenceFile(const std::string& Name);
