// The read benchmark drops the data file's cached pages before each method,
// so that every method reads from the disk. The end-to-end runs mask the
// times, so only the page cache itself can tell: a method that looks at the
// file's residency as it starts must find none of it cached.
#include "apps/gulptimer/Benchmark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/HandleCount.h"
#include "support/Platform.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

#ifndef _WIN32

constexpr size_t kFileSize = 8 << 20;

// Pages of the file in the page cache, looked at through a mapping that is
// gone again before this returns (a mapped page cannot be dropped).
int64_t ResidentPages(const std::string& Name) {
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return -1;
  void* const Map = mmap(nullptr, kFileSize, PROT_READ, MAP_SHARED, Fd, 0);
  ::close(Fd);
  if (Map == MAP_FAILED) return -1;
  std::vector<unsigned char> Vec((kFileSize + 4095) / 4096);
  const int Got = mincore(Map, kFileSize, Vec.data());
  munmap(Map, kFileSize);
  if (Got != 0) return -1;
  int64_t N = 0;
  for (unsigned char V : Vec) N += V & 1;
  return N;
}

// Brings every page of the file into the cache by reading it.
void ReadThrough(const std::string& Name) {
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> Buf(1 << 20);
  while (::read(Fd, Buf.data(), Buf.size()) > 0) {
  }
  ::close(Fd);
}

int64_t GResidentAtStart = -2;

// A method that only looks: the residency of the data file as it starts.
int64_t LookAtTheCache() {
  GResidentAtStart = ResidentPages(DataFileName);
  return ExpectedSum;
}

#endif

TEST(CacheDrop, EachMethodStartsWithTheDataFileOutOfTheCache) {
  BRIMSELS_SKIP_ON_WINDOWS("wine keeps a file's pages cached through an unbuffered open, and the "
                           "system tells no page residency to check");
#ifndef _WIN32
  TTempDir Dir;
  struct statfs Fs {};
  if (statfs(Dir.Path().c_str(), &Fs) == 0 && Fs.f_type == TMPFS_MAGIC)
    GTEST_SKIP() << "tmpfs keeps files in the cache they live in";
  const std::filesystem::path Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  WriteWholeFile(DataFileName, std::string(kFileSize, '7'));
  // Twice: the cache is filled anew before each method, as the method before
  // it leaves it.
  for (int Method = 0; Method < 2; ++Method) {
    SCOPED_TRACE(Method);
    ReadThrough(DataFileName);
    ASSERT_GT(ResidentPages(DataFileName), 0) << "the file never was in the cache";
    GResidentAtStart = -2;
    RunMethod("Cache looker", LookAtTheCache);
    EXPECT_EQ(GResidentAtStart, 0) << "cached pages of the data file when the method started";
  }
  std::filesystem::current_path(Saved);
#endif
}

int64_t GHandlesAtStart = -2;

// A method that only counts the process's handles as it starts.
int64_t CountTheHandles() {
  GHandlesAtStart = OpenHandleCount();
  return ExpectedSum;
}

// The open that drops the cache is closed again before the method starts:
// the system counts no more handles then than before the run.
TEST(CacheDrop, TheDropLeavesNoHandleOpen) {
  TTempDir Dir;
  const std::filesystem::path Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  WriteWholeFile(DataFileName, "1\r\n2\r\n");
  RunMethod("Handle counter", CountTheHandles);  // whatever a first run makes for good
  const int64_t Before = OpenHandleCount();
  ASSERT_GT(Before, 0) << "the system gives no count";
  RunMethod("Handle counter", CountTheHandles);
  EXPECT_EQ(GHandlesAtStart, Before);
  EXPECT_EQ(OpenHandleCount(), Before);
  std::filesystem::current_path(Saved);
}

}  // namespace
