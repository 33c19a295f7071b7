// What the face uses at exit outlives the objects that use it: a writer of
// static storage whose close fails while the program exits still builds its
// error, message and all, with the face's category, though the category was
// first used after the writer was made (so a category of static storage
// would be destroyed before the writer). The program is this test program,
// started anew so that nothing has used the category before.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/ProgramRun.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

constexpr const char* kChildVariable = "BRIMSELS_EXIT_CATEGORY_CHILD";

// Runs last at exit: registered before the writer was made.
void ReportUnclosed() {
  const std::error_code Ec = take_unclosed_error();
  std::printf("unclosed %d %s: %s\n", Ec.value(), Ec.category().name(), Ec.message().c_str());
  std::fflush(stdout);
}

[[noreturn]] void RunChild(const std::string& Dir) {
  std::atexit(ReportUnclosed);
  static writer W(Dir + "/static.txt", mode::sync);
  W.write_line("never written: the disk is full at exit");
  // The category's first use, after the writer's construction.
  std::printf("category %s\n", error_category().name());
  sys::ArmFault({sys::Op::Write, 1, ENOSPC, 0, 1000});
  std::exit(0);
}

TEST(StreamAtExit, AStaticWriterFailingAtExitStillHasItsCategory) {
  if (const char* Dir = std::getenv(kChildVariable)) RunChild(Dir);
  TTempDir Dir;
  char Self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", Self, sizeof Self - 1), 0);
  ASSERT_EQ(setenv(kChildVariable, Dir.Path().c_str(), 1), 0);
  const TProgramRun Run =
      RunProgramIn(Self, Dir.Path(), " --gtest_filter=StreamAtExit.AStaticWriterFailingAtExitStillHasItsCategory");
  unsetenv(kChildVariable);
  EXPECT_EQ(Run.Signal, 0) << Run.Output;
  EXPECT_EQ(Run.Status, 0) << Run.Output;
  EXPECT_NE(Run.Output.find("category brimsels\n"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("unclosed 112 brimsels: No space left on device\n"), std::string::npos) << Run.Output;
}

}  // namespace
