// The four writing methods on a disk that really runs full (a small tmpfs)
// and on a device that takes no byte: the library methods raise the system's
// disk-full error with its exact text, the memory stream its stream error,
// the file stream nothing (its failed pieces are simply missing). Each leaves
// the file closed and holding a prefix of the content.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "apps/pourtimer/TestData.h"
#include "apps/pourtimer/WriteMethods.h"
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/linux/SmallTmpfs.h"
#include "support/FileHolders.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "support/SystemText.h"

using namespace Brimsels;

namespace {

// Room for a little over four blocks; the content of 500 passes is 2,446,500
// bytes.
constexpr int64_t kCapacity = 4 * int64_t{BlockSize} + 40960;
constexpr int32_t kPasses = 500;

std::string Content(int32_t Passes) {
  std::string S;
  for (int32_t P = 0; P < Passes; ++P)
    for (int K = 1; K <= 1000; ++K) S += std::to_string(K) + "\r\n";
  return S;
}

using TPassesMethod = void (*)(const std::string&, int32_t);

struct TMethod {
  const char* Name;
  TPassesMethod Method;
  const char* Raised;  // "<class>: <message>", or "" for nothing
};

const std::string DiskFull = "EOSError: System Error. Code: 112.\r" + SystemText(ERROR_DISK_FULL);

const TMethod kMethods[] = {
    {"file stream", WriteByFileStream, ""},
    {"memory stream", WriteByMemoryStream, "EWriteError: Stream write error"},
    {"simple cached writer", WriteBySimpleCachedFileWriter, DiskFull.c_str()},
    {"fast cached writer", WriteByFastCachedFileWriter, DiskFull.c_str()},
};

// What Method raises on FileName, as the table gives it.
std::string RaisedBy(TPassesMethod Method, const std::string& FileName) {
  const std::string R = Raised([&] { Method(FileName, kPasses); });
  return R == "nothing raised" ? "" : R;
}

class WriteMethodsRealFault : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GenerateTestData(); }
  const std::string Expected = Content(kPasses);
};

// A fresh file system for each method: the space of a removed file comes
// back only once the kernel has dropped its last reference, which a finished
// io_uring request may do a moment late.
TEST_F(WriteMethodsRealFault, FullDiskUnderEachMethod) {
  for (const TMethod& M : kMethods) {
    SCOPED_TRACE(M.Name);
    TSmallTmpfs Disk(kCapacity);
    BRIMSELS_SKIP_UNLESS_MOUNTED(Disk);
    const std::string Name = Disk.File("out.txt");
    EXPECT_EQ(RaisedBy(M.Method, Name), M.Raised);
    EXPECT_TRUE(NobodyHolds(Name)) << "the method left its file open";
    const std::string OnDisk = ReadWholeFile(Name);
    EXPECT_LE(static_cast<int64_t>(OnDisk.size()), kCapacity);
    EXPECT_TRUE(Expected.compare(0, OnDisk.size(), OnDisk) == 0) << "the file is no prefix of the content";
  }
}

// The methods' own node of the full device (major 1, minor 7), so that no
// other test's lock on /dev/full stands in the way.
TEST_F(WriteMethodsRealFault, DeviceThatIsAlwaysFull) {
  TTempDir Dir;
  std::string Full = Dir.File("full");
  if (mknod(Full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) Full = "/dev/full";
  for (const TMethod& M : kMethods) {
    // The file stream (which raises nothing) would make 1,000,000 failing
    // calls for nothing to check.
    if (M.Raised[0] == '\0') continue;
    SCOPED_TRACE(M.Name);
    EXPECT_EQ(RaisedBy(M.Method, Full), M.Raised);
  }
}

}  // namespace
