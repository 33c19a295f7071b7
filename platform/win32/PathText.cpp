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

namespace {

// Text in CodePage as wide characters; false when it is no text in it.
bool Widen(const std::string& Text, UINT CodePage, std::wstring& Wide) {
  const int Size = static_cast<int>(Text.size());
  const int Length = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Text.data(), Size, nullptr, 0);
  if (Length <= 0) return false;
  std::wstring Out(static_cast<size_t>(Length), L'\0');
  if (MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Text.data(), Size, Out.data(), Length) != Length)
    return false;
  Wide = std::move(Out);
  return true;
}

bool StartsWith(const std::wstring& Text, const wchar_t* Prefix) { return Text.rfind(Prefix, 0) == 0; }

// The longest name that every wide call takes without a prefix: CreateDirectoryW
// leaves room for an 8.3 name below MAX_PATH.
constexpr size_t kPlainNameLimit = 248;

}  // namespace

bool PathFromText(const std::string& Text, std::filesystem::path& Path) {
  if (Text.empty()) {
    Path.clear();
    return true;
  }
  std::wstring Wide;
  if (!Widen(Text, CP_UTF8, Wide) && !Widen(Text, GetACP(), Wide)) return false;
  Path = std::filesystem::path(std::move(Wide));
  return true;
}

std::filesystem::path LongPathName(const std::filesystem::path& Path) {
  const std::wstring& Name = Path.native();
  if (StartsWith(Name, L"\\\\?\\") || StartsWith(Name, L"\\\\.\\")) return Path;
  if (Name.size() < kPlainNameLimit && Path.is_absolute()) return Path;
  // A relative name counts at its full length, the current folder's included.
  // The full name is at most as long as the current folder and the name
  // together; the answer says how much room it needs when that was not enough.
  std::wstring Full(Name.size() + MAX_PATH, L'\0');
  DWORD Length = GetFullPathNameW(Name.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
  if (Length >= Full.size()) {
    Full.assign(Length + 1, L'\0');
    Length = GetFullPathNameW(Name.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
  }
  if (Length == 0 || Length >= Full.size()) return Path;
  Full.resize(Length);
  if (Full.size() < kPlainNameLimit) return Path;
  if (StartsWith(Full, L"\\\\?\\") || StartsWith(Full, L"\\\\.\\")) return Full;
  if (StartsWith(Full, L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

HANDLE CreateFileOfPath(const std::filesystem::path& Path, DWORD DesiredAccess, DWORD ShareMode,
                        DWORD CreationDisposition, DWORD FlagsAndAttributes) {
  return CreateFileW(LongPathName(Path).c_str(), DesiredAccess, ShareMode, nullptr, CreationDisposition,
                     FlagsAndAttributes, nullptr);
}

DWORD FileAttributesOfPath(const std::filesystem::path& Path) {
  return GetFileAttributesW(LongPathName(Path).c_str());
}

}  // namespace Brimsels
