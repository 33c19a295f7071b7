// The in-place reading methods on any file content. The input's first byte
// chooses the back end, the line walk (the portable one, or the fastest this
// CPU runs) and whether the content is moved up to the end of the
// first reader block (behind valid filler lines), the next two bytes how far
// before that end it starts, so that lines, long lines and runs of line ends
// straddle the block boundary. Both methods must give the model's sum.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/gulptimer/LineWalk.h"
#include "apps/gulptimer/ReadMethods.h"
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/testing/IoBackend.h>
#include "support/Models.h"

using namespace Brimsels;

namespace {

const std::string& FileName() {
  static const std::string Name = [] {
    const char* Dir = std::getenv("TMPDIR");
    return std::string(Dir != nullptr && Dir[0] != '\0' ? Dir : "/tmp") + "/brimsels-reader-walk-" +
           std::to_string(getpid()) + ".txt";
  }();
  return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const uint8_t Flags = Data[0];
  const int64_t Before = (Data[1] | (Data[2] << 8)) % 4096;
  const std::string Tail(reinterpret_cast<const char*>(Data + 3), Size - 3);

  // The filler ends with a line end, so the model's sum is the filler's plus
  // the tail's; the filler's is worked out once for each length.
  static int64_t FillerSums[4096];
  static bool FillerKnown[4096];
  std::string Content;
  int64_t Want = 0;
  if ((Flags & 2) != 0 && BlockSize - Before >= 2) {
    model::AppendFiller(Content, BlockSize - Before);
    if (!FillerKnown[Before]) {
      FillerSums[Before] = model::FramedSum(Content);
      FillerKnown[Before] = true;
    }
    Want = FillerSums[Before];
  }
  Want += model::FramedSum(Tail);
  Content += Tail;
  {
    std::ofstream Out(FileName(), std::ios::binary | std::ios::trunc);
    Out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
    if (!Out) std::abort();
  }

  ForceSyncIo((Flags & 1) != 0);
  if ((Flags & 4) != 0) {
    ForceLineWalk(TLineWalk::Portable);
  } else {
    ChooseLineWalk();
  }
  const int64_t Fast = SumByFastBuffering(FileName());
  const int64_t Cached = SumByCachedFileReader(FileName());
  if (Fast != Want || Cached != Want) {
    std::fprintf(stderr, "sums: fast buffering %lld, cached reader %lld, model %lld\n",
                 static_cast<long long>(Fast), static_cast<long long>(Cached), static_cast<long long>(Want));
    std::abort();
  }
  return 0;
}
