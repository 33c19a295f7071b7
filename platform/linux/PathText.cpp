#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels {

// A Linux path is a string of bytes, and the narrow calls take those bytes.
bool PathToNarrow(const std::filesystem::path& Path, std::string& Text) {
  Text = Path.native();
  return true;
}

}  // namespace Brimsels
