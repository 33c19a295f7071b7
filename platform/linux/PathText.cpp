#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels {

// A Linux path is a string of bytes, and the narrow calls take those bytes.
bool PathToNarrow(const std::filesystem::path& Path, std::string& Text) {
  Text = Path.native();
  return true;
}

bool PathFromText(const std::string& Text, std::filesystem::path& Path) {
  Path = Text;
  return true;
}

std::filesystem::path LongPathName(const std::filesystem::path& Path) { return Path; }

HANDLE CreateFileOfPath(const std::filesystem::path& Path, DWORD DesiredAccess, DWORD ShareMode,
                        DWORD CreationDisposition, DWORD FlagsAndAttributes) {
  return CreateFileA(Path.c_str(), DesiredAccess, ShareMode, nullptr, CreationDisposition, FlagsAndAttributes, 0);
}

DWORD FileAttributesOfPath(const std::filesystem::path& Path) { return GetFileAttributesA(Path.c_str()); }

}  // namespace Brimsels
