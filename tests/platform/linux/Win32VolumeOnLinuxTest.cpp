// The Linux back end's volume queries: any directory names its volume, the
// sector size comes from sysfs (512 where no block device is behind the file
// system), and full path names are folded by their text.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

struct TGeometry {
  BOOL Ok;
  DWORD SectorsPerCluster = 0, BytesPerSector = 0, Free = 0, Total = 0;
};

TGeometry Query(const char* Root) {
  TGeometry G{};
  G.Ok = GetDiskFreeSpaceA(Root, &G.SectorsPerCluster, &G.BytesPerSector, &G.Free, &G.Total);
  return G;
}

// The volume of a name is where its file system is mounted: a file system
// mounted in a folder (here /proc) is a volume of its own, and a name that
// does not exist belongs to its deepest existing folder's volume.
TEST(GetVolumePathNameOnLinux, NamesTheFolderTheVolumeIsMountedIn) {
  struct TCase {
    const char* Name;
    const char* Volume;
  };
  const TCase Cases[] = {
      {"/", "/"},
      {"/proc", "/proc/"},
      {"/proc/self/status", "/proc/"},
      {"/proc/no/such/file", "/proc/"},
      {"/no-such-folder-v6/file.txt", "/"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    char Volume[64] = "unchanged";
    EXPECT_TRUE(GetVolumePathNameA(C.Name, Volume, sizeof Volume)) << GetLastError();
    EXPECT_STREQ(Volume, C.Volume);
  }
  char Small[6];
  EXPECT_FALSE(GetVolumePathNameA("/proc/self", Small, sizeof Small));  // "/proc/" needs 7
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  char Volume[64];
  EXPECT_FALSE(GetVolumePathNameA("relative/name", Volume, sizeof Volume));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(GetDiskFreeSpaceOnLinux, AnyDirectoryGivesItsVolumesGeometry) {
  TTempDir Dir;
  for (const char* Root : {Dir.Path().c_str(), "/", "/proc"}) {
    SCOPED_TRACE(Root);
    const TGeometry G = Query(Root);
    ASSERT_TRUE(G.Ok);
    EXPECT_GE(G.BytesPerSector, 512u);
    EXPECT_EQ(G.BytesPerSector & (G.BytesPerSector - 1), 0u);
    EXPECT_GE(G.SectorsPerCluster, 1u);
    EXPECT_LE(G.Free, G.Total);
  }
  EXPECT_EQ(Query("/proc").BytesPerSector, 512u);  // no block device behind it
}

TEST(GetDiskFreeSpaceOnLinux, RootThatNamesNoDirectoryIsAPathNotFound) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file"), "x");
  for (const std::string& Root : {Dir.File("file"), Dir.File("missing"), std::string("\\\\s")}) {
    SCOPED_TRACE(Root);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Query(Root.c_str()).Ok);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
}

class FullPathNameOnLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(Saved, sizeof Saved), nullptr);
    ASSERT_EQ(chdir(Dir.Path().c_str()), 0);
    char Buf[PATH_MAX];
    ASSERT_NE(getcwd(Buf, sizeof Buf), nullptr);
    Cwd = Buf;
  }
  void TearDown() override { ASSERT_EQ(chdir(Saved), 0); }

  std::string Expand(const char* Name) {
    char Buf[PATH_MAX];
    const DWORD N = GetFullPathNameA(Name, sizeof Buf, Buf, nullptr);
    EXPECT_GT(N, 0u);
    return std::string(Buf, N);
  }

  TTempDir Dir;
  char Saved[PATH_MAX];
  std::string Cwd;
};

// Absolute names are those that start at "/" (Windows would take them to the
// current drive), and no symbolic link is followed.
TEST_F(FullPathNameOnLinux, FoldsByTextAlone) {
  ASSERT_EQ(symlink("/", (Cwd + "/link").c_str()), 0);
  const struct {
    const char* Name;
    std::string Full;
  } Cases[] = {
      {"link/../x", Cwd + "/x"},
      {"/x/./y/../z", "/x/z"},
      {"/../../a", "/a"},
      {"/", "/"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Expand(C.Name), C.Full) << C.Name;
}

// wine sets no code for these.
TEST_F(FullPathNameOnLinux, NoNameFailsWithItsCode) {
  char Buf[16];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFullPathNameA("", sizeof Buf, Buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFullPathNameA(nullptr, sizeof Buf, Buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
