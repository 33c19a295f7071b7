// pourtimer against bad input: an output or the reference held exclusively by
// another opener, and a missing reference. Each run ends with its one clear
// line, without a crash, with exit status 0. (A reference shortened while it
// is compared and a disk that runs full are in linux/: they need inotify and
// a small tmpfs.)
//
// Most cases need the first method to finish, which makes 44,000,000 write
// calls: about a minute each.
#include <gtest/gtest.h>

#include <string>

#include "apps/pourtimer/e2e/PourtimerRun.h"
#include "apps/pourtimer/e2e/PourtimerText.h"
#include <Brimsels/platform/Win32.h>
#include "support/ProgramRun.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

const std::string& Banner = PourtimerBanner;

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
  TProgramRun R;
  {
    THeld Holder(Dir.File("1.txt"));
    ASSERT_TRUE(Holder.Locked);
    R = RunPourtimer(Dir.Path());
  }  // released, so that the test itself can read the file on Windows too
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + "EFCreateError: Cannot create file 1.txt" + EOL);
  EXPECT_EQ(ReadWholeFile(Dir.File("1.txt")), "somebody else's");
}

// Without a reference every method still runs and says so.
TEST(PourtimerBadInput, MissingReferenceIsReportedAfterEveryMethod) {
  TTempDir Dir;
  const std::string NotFound = Comparing + "\"correct_file.txt\" not found" + EOL;
  const TProgramRun R = RunPourtimer(Dir.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output, Banner + Heading1 + Timed + NotFound + Heading2 + Timed + NotFound + Heading3 + Timed +
                          NotFound + Heading4 + Timed + NotFound);
}

// A reference that exists but cannot be opened ends the run in the first
// comparison, once the output has been opened; the name goes on the next
// console line. Its content is never read, so a short one does.
TEST(PourtimerBadInput, ReferenceHeldByAnotherOpenerEndsTheRunInTheComparison) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("correct_file.txt"), "1\r\n");
  THeld Holder(Dir.File("correct_file.txt"));
  ASSERT_TRUE(Holder.Locked);
  const TProgramRun R = RunPourtimer(Dir.Path());
  ExpectClean(R);
  EXPECT_EQ(R.Output,
            Banner + Heading1 + Timed + Comparing + "Exception: Cannot read file:\ncorrect_file.txt" + EOL);
}

}  // namespace
