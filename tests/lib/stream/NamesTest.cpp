// The names a user has, through the face: a std::filesystem::path as it is
// and a narrow name in UTF-8 (on Linux: bytes), letters of any script and
// emoji, and paths longer than MAX_PATH, each written and read back under
// exactly its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/platform/rtl/PathText.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

// "текст-😀.txt": Cyrillic (outside every Western code page) and an emoji
// (outside the Basic Multilingual Plane: a surrogate pair on Windows).
const char8_t kWideName[] = u8"\u0442\u0435\u043a\u0441\u0442-\U0001F600.txt";

std::string Utf8(const char8_t* Text) { return std::string(reinterpret_cast<const char*>(Text)); }

// The names the folder holds, in UTF-8.
std::vector<std::string> NamesIn(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder)) {
    const std::u8string Name = E.path().filename().u8string();
    Names.emplace_back(Name.begin(), Name.end());
  }
  return Names;
}

// Writes Lines through a writer of Name and reads them back through lines()
// of the same name, in both modes.
void WriteAndReadBack(const file_name& Name, const std::vector<std::string>& Lines) {
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    {
      writer W(Name, Mode);
      for (const std::string& L : Lines) W.write_line(L);
      W.close();
    }
    std::vector<std::string> Read;
    for (const std::string_view L : lines(Name)) Read.emplace_back(L);
    EXPECT_EQ(Read, Lines);
    reader R(Name, Mode);
    EXPECT_EQ(R.size(), static_cast<int64_t>(Lines.size() * 6));
  }
}

const std::vector<std::string> kLines = {"first", "secnd", "third"};

// A folder made and a file or an empty folder removed by its long-path name,
// past MAX_PATH too (the run time's own calls may not take such a name).
bool MakeFolder(const fs::path& Path) {
#ifdef _WIN32
  return CreateDirectoryW(LongPathName(Path).c_str(), nullptr) != FALSE;
#else
  return fs::create_directory(Path);
#endif
}

bool RemoveOne(const fs::path& Path, bool Folder) {
#ifdef _WIN32
  const std::wstring Name = LongPathName(Path).native();
  return (Folder ? RemoveDirectoryW(Name.c_str()) : DeleteFileW(Name.c_str())) != FALSE;
#else
  (void)Folder;
  return fs::remove(Path);
#endif
}

struct TNameCase {
  const char* What;
  bool AsPath;  // a std::filesystem::path; else a std::string in UTF-8
};

void PrintTo(const TNameCase& C, std::ostream* Out) { *Out << C.What; }

class FaceNames : public testing::TestWithParam<TNameCase> {
 protected:
  // The name of the case for a file at Path.
  file_name NameOf(const fs::path& Path) const {
    if (GetParam().AsPath) return file_name(Path);
    const std::u8string Text = Path.u8string();
    return file_name(std::string(Text.begin(), Text.end()));
  }

  TTempDir Dir;
  const fs::path Folder = fs::u8path(Dir.Path());  // the temporary folder's name is ASCII
};

TEST_P(FaceNames, NameOutsideEveryCodePageIsWrittenAndReadUnderItself) {
  const fs::path Path = Folder / fs::path(kWideName);
  const file_name Name = NameOf(Path);
  EXPECT_EQ(Name.text(), Utf8(Path.u8string().c_str()));
  WriteAndReadBack(Name, kLines);
  EXPECT_EQ(NamesIn(Folder), std::vector<std::string>{Utf8(kWideName)}) << "a file of another name was made";
}

// Deeper than MAX_PATH (260) in all, each folder well below the 255 of a
// name; created and removed through the long-path name as well.
TEST_P(FaceNames, PathLongerThanMaxPathIsWrittenAndReadBack) {
  std::vector<fs::path> Folders;
  fs::path Deep = Folder;
  for (int I = 0; I < 4; ++I) {
    Deep /= fs::path(std::string(60, static_cast<char>('a' + I)));
    ASSERT_TRUE(MakeFolder(Deep));
    Folders.push_back(Deep);
  }
  const fs::path Path = Deep / fs::path(kWideName);
  ASSERT_GT(Path.native().size(), 260u);
  WriteAndReadBack(NameOf(Path), kLines);
  EXPECT_TRUE(RemoveOne(Path, false)) << "no file of that name";
  for (auto F = Folders.rbegin(); F != Folders.rend(); ++F) EXPECT_TRUE(RemoveOne(*F, true));
}

INSTANTIATE_TEST_SUITE_P(Forms, FaceNames,
                         testing::Values(TNameCase{"Path", true}, TNameCase{"Utf8String", false}),
                         [](const auto& Info) { return std::string(Info.param.What); });

// A narrow name is UTF-8; on Windows one that is no UTF-8 is the ANSI code
// page's text, as a program's arguments come. Linux names are bytes.
TEST(FaceNarrowNames, TextThatIsNoUtf8IsReadInTheAnsiCodePage) {
  TTempDir Dir;
  const std::string Latin1 = Dir.File("caf\xE9.txt");  // "café" in cp1252, no UTF-8
  writer W(Latin1);
  W.write(std::string_view("x"));
  W.close();
#ifdef _WIN32
  const std::wstring Expected = fs::u8path(Dir.Path()).wstring() + L"\\caf\u00e9.txt";
  // The ANSI code page of wine's and Windows' Western setups; another page
  // spells 0xE9 otherwise, and the file is then found under that letter.
  if (GetACP() == 1252) {
    EXPECT_TRUE(fs::exists(fs::path(Expected)));
  }
#else
  EXPECT_TRUE(fs::exists(fs::path(Latin1)));
#endif
  EXPECT_EQ(NamesIn(fs::u8path(Dir.Path())).size(), 1u);
}

}  // namespace
