#include <Brimsels/platform/rtl/PathText.h>

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

namespace {

// Wide in CodePage through WideCharToMultiByte with Flags; false when the
// call fails. UsedDefault, when given, says whether a character took the
// default character.
bool Convert(const std::wstring& Wide, UINT CodePage, DWORD Flags, BOOL* UsedDefault, std::string& Text) {
  const int WideLength = static_cast<int>(Wide.size());
  const int Length = WideCharToMultiByte(CodePage, Flags, Wide.data(), WideLength, nullptr, 0, nullptr, UsedDefault);
  if (Length <= 0) return false;
  std::string Out(static_cast<size_t>(Length), '\0');
  if (WideCharToMultiByte(CodePage, Flags, Wide.data(), WideLength, Out.data(), Length, nullptr, UsedDefault) != Length)
    return false;
  Text = std::move(Out);
  return true;
}

}  // namespace

bool PathToNarrow(const std::filesystem::path& Path, std::string& Text) {
  const std::wstring& Wide = Path.native();
  if (Wide.empty()) {
    Text.clear();
    return true;
  }
  const UINT CodePage = GetACP();
  std::string Narrow;
  if (CodePage == CP_UTF8) {
    // A UTF-8 code page takes every character; it refuses the default-character
    // test, so only the conversion itself can fail (on a broken surrogate).
    if (!Convert(Wide, CodePage, WC_ERR_INVALID_CHARS, nullptr, Narrow)) return false;
  } else {
    // No best fit: "ā" must not quietly become "a". A character the page lacks
    // then takes the default character and says so.
    BOOL UsedDefault = FALSE;
    if (!Convert(Wide, CodePage, WC_NO_BEST_FIT_CHARS, &UsedDefault, Narrow) || UsedDefault) return false;
  }
  // The name back as the system will read it must be the path itself.
  const int Length = MultiByteToWideChar(CodePage, 0, Narrow.data(), static_cast<int>(Narrow.size()), nullptr, 0);
  std::wstring Back(static_cast<size_t>(Length > 0 ? Length : 0), L'\0');
  if (Length <= 0 ||
      MultiByteToWideChar(CodePage, 0, Narrow.data(), static_cast<int>(Narrow.size()), Back.data(), Length) != Length ||
      Back != Wide)
    return false;
  Text = std::move(Narrow);
  return true;
}

}  // namespace Brimsels
