// The read floor counts what it reads: a file that gives fewer or more bytes
// than the job's must fail its check, so the floor is never a faster job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bench/ColdRead.h"
#include "support/TempDir.h"
#include <Brimsels/core/PageBlock.h>

namespace {

TEST(BenchColdRead, TheByteCountIsTheCheck) {
  TTempDir Dir;
  // Three blocks and a part: the loop must go past a full block's read.
  const int64_t Size = 3 * Brimsels::BlockSize + 4321;
  WriteWholeFile(Dir.File("f"), std::string(static_cast<size_t>(Size), '7'));
  WriteWholeFile(Dir.File("empty"), "");
  void* Buffer = std::aligned_alloc(Brimsels::PageSize, Brimsels::BlockSize);
  ASSERT_NE(Buffer, nullptr);
  struct TCase {
    const char* File;
    int64_t Expected;
    bool Ok;
    int64_t Value;
    const char* Detail;
  };
  const TCase Cases[] = {
      {"f", Size, true, Size, ""},
      {"f", Size + 1, false, Size, "read 790753 bytes"},
      {"f", Size - 1, false, Size, "read 790753 bytes"},
      {"empty", 0, true, 0, ""},
      {"missing", 0, false, 0, "open: No such file or directory"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " against " + std::to_string(C.Expected));
    const TJobOutcome R = ReadFileOnce(Dir.File(C.File).c_str(), Buffer, C.Expected);
    EXPECT_EQ(R.Ok, C.Ok);
    EXPECT_EQ(R.Value, C.Value);
    EXPECT_EQ(std::string(R.Detail), C.Detail);
    EXPECT_GE(R.ElapsedNs, 0);
  }
  std::free(Buffer);
}

}  // namespace
