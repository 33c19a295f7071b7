// pourtimer against bad input and a failing system: an output or the
// reference held exclusively by another opener, a missing reference, a
// reference shortened while it is compared, and a disk that runs full. Each
// run ends with its one clear line, without a crash, with exit status 0, and
// whatever a failed method left on disk is a prefix of the content.
//
// Most cases need the first method to finish, which makes 44,000,000 write
// calls: about a minute each.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "apps/pourtimer/e2e/PourtimerText.h"
#include "platform/Win32.h"
#include "support/ProgramRun.h"
#include "support/linux/SmallTmpfs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string& Banner = PourtimerBanner;

constexpr auto ContentSize = PourtimerContentSize;

const std::string Heading1 = "1.txt - \"Standard TFileStream writer\"... ";
const std::string Heading2 = "2.txt - \"Standard TMemoryStream+SaveToFile()\"... ";
const std::string Heading3 = "3.txt - \"Simple CachedFileWriter\"... ";
const std::string Heading4 = "4.txt - \"Fast CachedFileWriter\"... ";
const std::string Comparing = "comparing with correct file... ";

TProgramRun RunPourtimer(const std::string& Dir) { return RunProgramIn(BRIMSELS_POURTIMER_EXE, Dir, " -nowait"); }

void ExpectClean(const TProgramRun& R) {
  EXPECT_EQ(R.Signal, 0) << "pourtimer was killed by a signal";
  EXPECT_EQ(R.Status, 0);
}

// Holds a file open for reading and writing with share mode 0, so that no
// other open of it gets in.
class THeld {
 public:
  explicit THeld(const std::string& Name)
      : FHandle(CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0)) {
    Locked = HandleIsFile(FHandle);
  }
  ~THeld() {
    if (Locked) CloseHandle(FHandle);
  }
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  bool Locked = false;

 private:
  HANDLE FHandle;
};

// The first output is held: it cannot be created, the run ends at its
// heading, and the holder's file is left as it was.
TEST(PourtimerBadInput, OutputHeldByAnotherOpenerEndsTheRunAtItsHeading) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("1.txt"), "somebody else's");
  THeld Holder(Dir.File("1.txt"));
  ASSERT_TRUE(Holder.Locked);
  const TProgramRun R = RunPourtimer(Dir.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + "EFCreateError: Cannot create file 1.txt\n");
  EXPECT_EQ(ReadWholeFile(Dir.File("1.txt")), "somebody else's");
}

// Without a reference every method still runs and says so.
TEST(PourtimerBadInput, MissingReferenceIsReportedAfterEveryMethod) {
  TTempDir Dir;
  const std::string NotFound = Comparing + "\"correct_file.txt\" not found\n";
  const TProgramRun R = RunPourtimer(Dir.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + "#ms\n" + NotFound + Heading2 + "#ms\n" + NotFound + Heading3 +
                          "#ms\n" + NotFound + Heading4 + "#ms\n" + NotFound);
}

// A reference that exists but cannot be opened ends the run in the first
// comparison; the name goes on the next console line.
TEST(PourtimerBadInput, ReferenceHeldByAnotherOpenerEndsTheRunInTheComparison) {
  TTempDir Data;
  ASSERT_TRUE(MakeReferenceFile(Data.File("correct_file.txt")));
  TTempDir Dir;
  fs::create_symlink(Data.File("correct_file.txt"), Dir.File("correct_file.txt"));
  THeld Holder(Data.File("correct_file.txt"));
  ASSERT_TRUE(Holder.Locked);
  const TProgramRun R = RunPourtimer(Dir.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + "#ms\n" + Comparing + "Exception: Cannot read file:\ncorrect_file.txt\n");
}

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
  EXPECT_EQ(R.Output, Banner + Heading1 + "#ms\n" + Comparing + "Exception: Stream read error\n");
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
  const std::string Equal = Comparing + "binary equal.\n";
  EXPECT_EQ(R.Output, Banner + Heading1 + "#ms\n" + Equal + Heading2 + "#ms\n" + Equal + Heading3 +
                          "EOSError: System Error. Code: 112.\nThere is not enough space left on the disk.\n");
  EXPECT_LT(static_cast<int64_t>(fs::file_size(Disk.File("3.txt"))), ContentSize);
  EXPECT_TRUE(IsPrefixOf(Disk.File("3.txt"), Reference)) << "3.txt is no prefix of the content";
  EXPECT_FALSE(fs::exists(Disk.File("4.txt")));
}

}  // namespace
