// The number parser on any counted string: it must read only the counted
// bytes (AddressSanitizer sees the block end right after them) and give the
// model's value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "apps/gulptimer/CountedStrToInt.h"
#include "support/Models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const size_t L = Size > 255 ? 255 : Size;
  auto Block = std::make_unique<uint8_t[]>(L + 1);
  Block[0] = static_cast<uint8_t>(L);
  if (L != 0) std::memcpy(Block.get() + 1, Data, L);
  const int32_t Got = CountedStrToInt(Block.get());
  const int32_t Want = model::CountedStrToInt(std::string_view(reinterpret_cast<const char*>(Data), L));
  if (Got != Want) {
    std::fprintf(stderr, "CountedStrToInt gave %d, the model %d\n", Got, Want);
    std::abort();
  }
  return 0;
}
