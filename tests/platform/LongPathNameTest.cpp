// The names the wide calls are given: a short one as it is, a long one made
// absolute and prefixed so that it passes MAX_PATH; Linux names as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Brimsels/platform/rtl/PathText.h>

using namespace Brimsels;

namespace {

#ifdef _WIN32

struct TLongCase {
  const char* What;
  std::wstring Given;
  std::wstring Expected;
};

// The current folder in the form GetFullPathNameW joins a relative name to.
std::wstring CurrentFolder() {
  std::wstring Folder(32768, L'\0');
  Folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(Folder.size()), Folder.data()));
  if (!Folder.empty() && Folder.back() != L'\\') Folder += L'\\';
  return Folder;
}

TEST(LongPathName, PrefixesOnlyWhatMaxPathWouldStop) {
  const std::wstring Long(300, L'n');            // one name of 300 characters: long in any folder
  const std::wstring Deep = L"d1\\d2\\" + Long;  // with backslashes
  const std::wstring Here = CurrentFolder();
  const TLongCase Cases[] = {
      {"short relative", L"a.txt", L"a.txt"},
      {"short absolute", L"C:\\x\\a.txt", L"C:\\x\\a.txt"},
      {"short with forward slashes", L"C:/x/a.txt", L"C:/x/a.txt"},
      {"short UNC", L"\\\\server\\share\\a.txt", L"\\\\server\\share\\a.txt"},
      {"device", L"NUL", L"NUL"},
      {"long absolute", L"C:\\" + Deep, L"\\\\?\\C:\\" + Deep},
      {"long with forward slashes", L"C:/d1/d2/" + Long, L"\\\\?\\C:\\" + Deep},
      {"long with dots", L"C:\\d1\\.\\x\\..\\d2\\" + Long, L"\\\\?\\C:\\" + Deep},
      {"long relative", Deep, L"\\\\?\\" + Here + Deep},
      {"long UNC", L"\\\\server\\share\\" + Deep, L"\\\\?\\UNC\\server\\share\\" + Deep},
      {"long prefixed", L"\\\\?\\C:\\" + Deep, L"\\\\?\\C:\\" + Deep},
      {"long prefixed UNC", L"\\\\?\\UNC\\server\\share\\" + Deep, L"\\\\?\\UNC\\server\\share\\" + Deep},
      {"long device namespace", L"\\\\.\\C:\\" + Deep, L"\\\\.\\C:\\" + Deep},
  };
  for (const TLongCase& C : Cases) {
    EXPECT_EQ(LongPathName(std::filesystem::path(C.Given)).native(), C.Expected) << C.What;
  }
}

// A name short in itself and long with the folder it is relative to.
TEST(LongPathName, RelativeNameCountsWithItsFolder) {
  const std::wstring Here = CurrentFolder();
  ASSERT_LT(Here.size(), 200u);
  const std::wstring Name(260 - Here.size(), L'r');
  EXPECT_EQ(LongPathName(std::filesystem::path(Name)).native(), L"\\\\?\\" + Here + Name);
  const std::wstring Short(200 - Here.size(), L'r');
  EXPECT_EQ(LongPathName(std::filesystem::path(Short)).native(), Short);
}

#else

TEST(LongPathName, LinuxNamesAreTheirOwnBytes) {
  const std::string Long = "/tmp/" + std::string(300, 'n');
  for (const std::string& Name : {std::string("a.txt"), std::string("d/../a"), Long, std::string("\xE9\xFF")})
    EXPECT_EQ(LongPathName(std::filesystem::path(Name)).native(), Name);
}

#endif

}  // namespace
