// pourtimer against a failing system, with what only Linux gives a test: a
// reference shortened while it is compared (inotify tells the moment the
// program first reads it) and a disk that runs full for real (a small tmpfs).
// Each run ends with its one clear line, without a crash, with exit status 0,
// and whatever a failed method left on disk is a prefix of the content.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "apps/pourtimer/e2e/PourtimerRun.h"
#include "apps/pourtimer/e2e/PourtimerText.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/linux/SmallTmpfs.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

const std::string& Banner = PourtimerBanner;

constexpr auto ContentSize = PourtimerContentSize;

// The reference is cut to nothing as soon as the first comparison has read
// from it, after both sizes were taken: the next read comes back short.
TEST(PourtimerBadInput, ReferenceShortenedWhileComparedEndsTheRun) {
  TTempDir Data;
  const std::string Reference = Data.File("correct_file.txt");
  ASSERT_TRUE(MakeReferenceFile(Reference));
  TTempDir Dir;
  fs::create_symlink(Reference, Dir.File("correct_file.txt"));

  const int Watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(Watch, 0);
  ASSERT_GE(inotify_add_watch(Watch, Reference.c_str(), IN_ACCESS), 0);
  bool Cut = false;
  std::thread Cutter([&] {
    pollfd P{Watch, POLLIN, 0};
    // The first read comes after the first method, well within ten minutes.
    if (poll(&P, 1, 600000) == 1) Cut = truncate(Reference.c_str(), 0) == 0;
  });
  const TProgramRun R = RunPourtimer(Dir.Path());
  Cutter.join();
  close(Watch);
  ASSERT_TRUE(Cut) << "the reference was never read";
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + Timed + Comparing + "Exception: Stream read error" + EOL);
}

// Room for the first two outputs and a few blocks more: the third method runs
// out of space, its error line names the cause, and what it wrote is a prefix
// of the content.
TEST(PourtimerBadInput, FullDiskEndsTheRunWithItsCause) {
  TSmallTmpfs Disk(2 * ContentSize + 4 * 1048576);
  BRIMSELS_SKIP_UNLESS_MOUNTED(Disk);
  TTempDir Data;
  const std::string Reference = Data.File("correct_file.txt");
  ASSERT_TRUE(MakeReferenceFile(Reference));
  fs::create_symlink(Reference, Disk.File("correct_file.txt"));
  const TProgramRun R = RunPourtimer(Disk.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + Timed + Equal + Heading2 + Timed + Equal + Heading3 +
                          "EOSError: System Error. Code: 112.\nThere is not enough space left on the disk." + EOL);
  EXPECT_LT(static_cast<int64_t>(fs::file_size(Disk.File("3.txt"))), ContentSize);
  EXPECT_TRUE(IsPrefixOf(Disk.File("3.txt"), Reference)) << "3.txt is no prefix of the content";
  EXPECT_FALSE(fs::exists(Disk.File("4.txt")));
}

}  // namespace
