// The company a face job keeps: the files of a folder that match a pattern,
// and the check that one file is there with its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/UserCompany.h"

namespace {

namespace fs = std::filesystem;

class UserCompany : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("brimbench_company_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir / "sub.txt");  // a folder whose name matches is no file
    Make("a.txt", 3);
    Make("b.txt", 0);
    Make("a.txt.bak", 5);
    Make("a+txt", 7);
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Make(const std::string& Name, size_t Size) {
    std::ofstream(Dir / Name, std::ios::binary) << std::string(Size, 'x');
  }
  fs::path Dir;
};

TEST_F(UserCompany, FilesMatchingTakesWholeNamesOfRegularFiles) {
  using M = std::map<std::string, std::uintmax_t>;
  const struct {
    const char* Pattern;
    M Want;
  } Cases[] = {
      {R"(.*\.txt)", M{{"a.txt", 3}, {"b.txt", 0}}},
      {"a", M{}},  // the whole name, not a part
      {"a.txt", M{{"a.txt", 3}, {"a+txt", 7}}},
      {".*", M{{"a.txt", 3}, {"b.txt", 0}, {"a.txt.bak", 5}, {"a+txt", 7}}},
  };
  for (const auto& C : Cases) EXPECT_EQ(FilesMatching(Dir, C.Pattern), C.Want) << C.Pattern;
  EXPECT_TRUE(FilesMatching(Dir / "missing", ".*").empty());
}

TEST_F(UserCompany, CheckFileThereMatchesTheNameLiterally) {
  const struct {
    const char* Name;
    std::uintmax_t Size;
    const char* Want;
  } Cases[] = {
      {"a.txt", 3, ""},
      {"a+txt", 7, ""},
      {"a.txt", 4, "a.txt: 3 bytes, not 4"},
      {"a?txt", 3, "a?txt: no such file"},
      {"sub.txt", 0, "sub.txt: no such file"},
      {"c.txt", 0, "c.txt: no such file"},
  };
  for (const auto& C : Cases) {
    std::ostringstream Log;
    EXPECT_EQ(CheckFileThere(Dir, C.Name, C.Size, Log), C.Want) << C.Name;
    EXPECT_EQ(Log.str(), *C.Want == '\0' ? "" : "brimbench: " + std::string(C.Want) + "\n") << C.Name;
  }
}

}  // namespace
