// GetDiskFreeSpaceA and GetFullPathNameA as both back ends answer them (what
// the Linux back end makes of any directory, sysfs and path text:
// linux/Win32VolumeOnLinuxTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/Win32.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

struct TGeometry {
  BOOL Ok;
  DWORD SectorsPerCluster = 0, BytesPerSector = 0, Free = 0, Total = 0;
};

TGeometry Query(const std::string& Root) {
  TGeometry G{};
  G.Ok = GetDiskFreeSpaceA(Root.c_str(), &G.SectorsPerCluster, &G.BytesPerSector, &G.Free, &G.Total);
  return G;
}

// The root of the volume a folder is on: "/" on Linux, "C:\" on Windows.
std::string RootOf(const std::string& Path) { return fs::path(Path).root_path().string(); }

TEST(GetDiskFreeSpaceA, RootGivesItsVolumesGeometry) {
  TTempDir Dir;
  const TGeometry G = Query(RootOf(Dir.Path()));
  ASSERT_TRUE(G.Ok) << RootOf(Dir.Path());
  EXPECT_GE(G.BytesPerSector, 512u);
  EXPECT_EQ(G.BytesPerSector & (G.BytesPerSector - 1), 0u);
  EXPECT_GE(G.SectorsPerCluster, 1u);
  EXPECT_GT(G.Total, 0u);
  EXPECT_LE(G.Free, G.Total);
}

// The codes differ: the Linux back end answers ERROR_PATH_NOT_FOUND for all
// three, wine ERROR_DIRECTORY for the file and ERROR_FILE_NOT_FOUND for the
// missing folder.
TEST(GetDiskFreeSpaceA, RootThatNamesNoDirectoryFails) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file"), "x");
  // The last is what the first three characters of a network path give.
  for (const std::string& Root : {Dir.File("file"), Dir.File("missing"), std::string("\\\\s")}) {
    SCOPED_TRACE(Root);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Query(Root).Ok);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  }
}

TEST(GetDiskFreeSpaceA, OverrideSetsTheBytesPerSectorAndKeepsTheClusters) {
  TTempDir Dir;
  const std::string Root = RootOf(Dir.Path());
  const TGeometry Real = Query(Root);
  ASSERT_TRUE(Real.Ok);
  OverrideBytesPerSector(4096);
  const TGeometry G = Query(Root);
  const TGeometry Missing = Query(Dir.File("missing"));
  OverrideBytesPerSector(0);
  EXPECT_TRUE(G.Ok);
  EXPECT_EQ(G.BytesPerSector, 4096u);
  const uint64_t RealCluster = uint64_t{Real.SectorsPerCluster} * Real.BytesPerSector;
  EXPECT_EQ(uint64_t{G.SectorsPerCluster} * G.BytesPerSector, std::max<uint64_t>(RealCluster, 4096));
  EXPECT_FALSE(Missing.Ok);
  EXPECT_EQ(Query(Root).BytesPerSector, Real.BytesPerSector) << "0 gives the device's value again";
}

// The fixture's folder is the current one for the test.
class FullPathName : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = fs::current_path();
    fs::current_path(Dir.Path());
    Cwd = fs::current_path().string();
  }
  void TearDown() override { fs::current_path(Saved); }

  // Cwd, then Tail with its slashes in the system's own form.
  std::string Below(std::string Tail) const {
    std::replace(Tail.begin(), Tail.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return Cwd + static_cast<char>(fs::path::preferred_separator) + Tail;
  }

  std::string Expand(const char* Name) {
    char Buf[1024];
    const DWORD N = GetFullPathNameA(Name, sizeof Buf, Buf, nullptr);
    EXPECT_GT(N, 0u);
    EXPECT_LT(N, sizeof Buf);
    return std::string(Buf, std::min<DWORD>(N, sizeof Buf));
  }

  TTempDir Dir;
  fs::path Saved;
  std::string Cwd;
};

TEST_F(FullPathName, ExpandsRelativeNamesAndFoldsDots) {
  const struct {
    const char* Name;
    std::string Full;
  } Cases[] = {
      {"a.txt", Below("a.txt")},
      {"./a/../b.txt", Below("b.txt")},
      {"a//b/./c", Below("a/b/c")},
      {"dir/", Below("dir/")},
      {"dir/.", Below("dir")},
      {".", Cwd},
      {"\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Expand(C.Name), C.Full) << C.Name;
}

TEST_F(FullPathName, FollowsTheWin32ReturnConventions) {
  const std::string Full = Below("name.txt");
  const auto Length = static_cast<DWORD>(Full.size());
  char Buf[1024];
  Buf[0] = '#';
  EXPECT_EQ(GetFullPathNameA("name.txt", Length, Buf, nullptr), Length + 1);  // no room for the NUL
  EXPECT_EQ(Buf[0], '#');
  EXPECT_EQ(GetFullPathNameA("name.txt", 0, nullptr, nullptr), Length + 1);

  char* Part = nullptr;
  EXPECT_EQ(GetFullPathNameA("name.txt", Length + 1, Buf, &Part), Length);
  EXPECT_EQ(std::string(Buf), Full);
  EXPECT_EQ(Part, Buf + Length - 8);
  GetFullPathNameA("dir/", sizeof Buf, Buf, &Part);
  EXPECT_EQ(Part, nullptr);

  EXPECT_EQ(GetFullPathNameA("", sizeof Buf, Buf, nullptr), 0u);
  EXPECT_EQ(GetFullPathNameA(nullptr, sizeof Buf, Buf, nullptr), 0u);
}

}  // namespace
