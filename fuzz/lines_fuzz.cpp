// The face's lines on any file content, against the model. The input's first
// byte chooses the rule (lf, crlf, any, or a byte of the caller's: the third
// byte), the mode, and whether the content is moved up to the end of the
// first reader block (behind filler lines), the fourth and fifth bytes how far
// before that end it starts; the second byte is the longest line allowed
// (none from 128 on). The lines must be the model's up to the first one past
// the limit, and the range must report the limit's failure exactly then.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <Brimsels/core/PageBlock.h>
#include <Brimsels/stream/Stream.h>
#include "lib/stream/LineModel.h"
#include "support/Models.h"

using namespace Brimsels;

namespace {

const std::string& FileName() {
  static const std::string Name = [] {
    const char* Dir = std::getenv("TMPDIR");
    return std::string(Dir != nullptr && Dir[0] != '\0' ? Dir : "/tmp") + "/brimsels-lines-" +
           std::to_string(getpid()) + ".txt";
  }();
  return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 5) return 0;
  const uint8_t Flags = Data[0];
  const size_t Limit = Data[1] < 128 ? Data[1] : line_range::default_max_line;
  const char Delimiter = static_cast<char>(Data[2]);
  const int64_t Before = (Data[3] | (Data[4] << 8)) % 4096;
  std::string Content;
  if ((Flags & 8) != 0 && BlockSize - Before >= 2) model::AppendFiller(Content, BlockSize - Before);
  Content.append(reinterpret_cast<const char*>(Data + 5), Size - 5);
  {
    std::ofstream Out(FileName(), std::ios::binary | std::ios::trunc);
    Out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
    if (!Out) std::abort();
  }

  const int Rule = Flags & 3;
  const mode Mode = (Flags & 4) != 0 ? mode::sync : mode::async;
  std::vector<std::string> Want = Rule == 3 ? ModelPieces(Content, Delimiter)
                                            : ModelLines(Content, static_cast<line_end>(Rule));
  const bool Refused = CutAtLimit(Want, Limit);
  std::error_code Ec;
  reader Source = reader(FileName(), Ec, Mode);
  if (Ec) std::abort();
  line_range Range = Rule == 3 ? lines(std::move(Source), Delimiter) : lines(std::move(Source), static_cast<line_end>(Rule));
  std::vector<std::string> Got;
  for (std::string_view Line : Range.max_line(Limit)) Got.emplace_back(Line);
  if (Got != Want || (Range.error() == std::errc::value_too_large) != Refused || (!Refused && Range.error())) {
    std::fprintf(stderr, "lines: %zu against the model's %zu, refused %d, error %s\n", Got.size(), Want.size(),
                 static_cast<int>(Refused), Range.error().message().c_str());
    std::abort();
  }
  return 0;
}
