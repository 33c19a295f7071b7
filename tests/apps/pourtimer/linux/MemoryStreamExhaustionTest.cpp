// The memory stream method when memory really runs out: in a child process
// whose address space is capped (RLIMIT_AS) a little above what it uses, the
// growing stream fails with its own error, and no file is made.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/pourtimer/TestData.h"
#include "apps/pourtimer/WriteMethods.h"
#include <Brimsels/platform/SysUtils.h>
#include "support/linux/ChildReport.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The bytes of address space the process has mapped now.
long long MappedBytes() {
  std::ifstream Statm("/proc/self/statm");
  long long Pages = 0;
  Statm >> Pages;
  return Pages * sysconf(_SC_PAGESIZE);
}
#endif

TEST(MemoryStreamExhaustion, GrowthFailureRaisesTheStreamError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps far more address space than any cap leaves room for";
#else
  GenerateTestData();
  TTempDir Dir;
  const std::string Name = Dir.File("2.txt");
  const TChildReport Child = ReportFromChild([&] {
    // 64 MiB of room; the 20,000 passes need about 98 MB in one block.
    const auto Cap = static_cast<rlim_t>(MappedBytes() + (64LL << 20));
    const rlimit Limit{Cap, Cap};
    if (setrlimit(RLIMIT_AS, &Limit) != 0) return std::string("setrlimit failed");
    try {
      WriteByMemoryStream(Name, 20000);
    } catch (const Exception& E) {
      return std::string(E.ClassName()) + ": " + E.Message();
    } catch (const std::exception& E) {
      return std::string("foreign: ") + E.what();
    }
    return std::string("nothing raised");
  });
  ASSERT_TRUE(Child.Exited) << "the child was killed by signal " << Child.Signal;
  const std::string& Report = Child.Report;
  EXPECT_EQ(Report, "EStreamError: Out of memory while expanding memory stream");
  EXPECT_FALSE(std::filesystem::exists(Name)) << "the file is made only once the content is whole";
#endif
}

}  // namespace
