#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/testing/HandleInfo.h"
#include "platform/Win32.h"
#include "support/TempDir.h"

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

TEST(GetDiskFreeSpace, DirectoryGivesItsVolumesGeometry) {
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

TEST(GetDiskFreeSpace, RootThatNamesNoDirectoryFails) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file"), "x");
  // The last is what the first three characters of a network path give.
  for (const std::string& Root : {Dir.File("file"), Dir.File("missing"), std::string("\\\\s")}) {
    SCOPED_TRACE(Root);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Query(Root.c_str()).Ok);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
}

TEST(GetDiskFreeSpace, OverrideSetsTheBytesPerSector) {
  TTempDir Dir;
  OverrideBytesPerSector(4096);
  const TGeometry G = Query(Dir.Path().c_str());
  OverrideBytesPerSector(0);
  EXPECT_TRUE(G.Ok);
  EXPECT_EQ(G.BytesPerSector, 4096u);
  EXPECT_FALSE(Query(Dir.File("missing").c_str()).Ok);
}

class GetFullPathName : public ::testing::Test {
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

TEST_F(GetFullPathName, ExpandsAndFoldsByText) {
  ASSERT_EQ(symlink("/", (Cwd + "/link").c_str()), 0);
  const struct {
    const char* Name;
    std::string Full;
  } Cases[] = {
      {"a.txt", Cwd + "/a.txt"},
      {"./a/../b.txt", Cwd + "/b.txt"},
      {"a//b/./c", Cwd + "/a/b/c"},
      {"dir/", Cwd + "/dir/"},
      {"dir/.", Cwd + "/dir"},
      {".", Cwd},
      {"link/../x", Cwd + "/x"},  // no symbolic link is followed
      {"/x/./y/../z", "/x/z"},
      {"/../../a", "/a"},
      {"/", "/"},
      {"\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Expand(C.Name), C.Full) << C.Name;
}

TEST_F(GetFullPathName, FollowsTheWin32ReturnConventions) {
  const std::string Full = Cwd + "/name.txt";
  const auto Length = static_cast<DWORD>(Full.size());
  char Buf[PATH_MAX];
  Buf[0] = '#';
  EXPECT_EQ(GetFullPathNameA("name.txt", Length, Buf, nullptr), Length + 1);  // no room for the NUL
  EXPECT_EQ(Buf[0], '#');
  EXPECT_EQ(GetFullPathNameA("name.txt", 0, nullptr, nullptr), Length + 1);

  char* Part = nullptr;
  EXPECT_EQ(GetFullPathNameA("name.txt", Length + 1, Buf, &Part), Length);
  EXPECT_EQ(std::string(Buf), Full);
  EXPECT_STREQ(Part, "name.txt");
  GetFullPathNameA("dir/", sizeof Buf, Buf, &Part);
  EXPECT_EQ(Part, nullptr);

  EXPECT_EQ(GetFullPathNameA("", sizeof Buf, Buf, nullptr), 0u);
  EXPECT_EQ(GetFullPathNameA(nullptr, sizeof Buf, Buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
