// The file writer over seeded random mixes of Write calls and cursor stores:
// runs of every length around the free room and whole blocks, stores that
// overflow the data area by up to 4096 bytes. Whatever the mix, the file holds
// exactly the bytes given, in order, in both modes and on both back ends, and
// the cursor fields keep their invariant after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <Brimsels/core/CachedFileWriter.h>
#include "support/IoBackendTest.h"
#include "support/TestBytes.h"
#include "support/TempDir.h"

#include "FileTestData.h"

using namespace Brimsels;

namespace {

// The size of the next Write: empty, short, around the free room, around
// whole blocks, or anything up to three blocks.
int64_t WriteSize(std::mt19937_64& Rng, const TCachedFileWriter& W) {
  const int64_t Room = W.Remaining;
  switch (std::uniform_int_distribution<int>(0, 9)(Rng)) {
    case 0: return 0;
    case 1: return Room;
    case 2: return Room + 1;
    case 3: return std::max<int64_t>(Room - 1, 0);
    case 4: return BlockSize * std::uniform_int_distribution<int64_t>(1, 2)(Rng);
    case 5: return Room + BlockSize * std::uniform_int_distribution<int64_t>(1, 2)(Rng) +
                   std::uniform_int_distribution<int64_t>(-2, 2)(Rng);
    case 6: return std::uniform_int_distribution<int64_t>(0, 3 * BlockSize)(Rng);
    default: return std::uniform_int_distribution<int64_t>(1, 64)(Rng);
  }
}

// The size of the next cursor store (Remaining >= 1 before it): short, up to
// the end of the data area, or past it by up to 4096 bytes.
int64_t StoreSize(std::mt19937_64& Rng, const TCachedFileWriter& W) {
  const int64_t Room = W.Remaining;
  switch (std::uniform_int_distribution<int>(0, 7)(Rng)) {
    case 0: return Room;
    case 1: return Room + OverflowRoom;
    case 2: return Room + std::uniform_int_distribution<int64_t>(1, OverflowRoom)(Rng);
    case 3: return std::uniform_int_distribution<int64_t>(1, Room + OverflowRoom)(Rng);
    default: return std::uniform_int_distribution<int64_t>(1, 10)(Rng);
  }
}

class WriterProperty : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

TEST_P(WriterProperty, RandomMixesWriteExactlyTheBytesGiven) {
  std::mt19937_64 Rng(4242 + static_cast<int>(GetParam()));
  for (int Case = 0; Case < 400; ++Case) {
    const bool Async = Case % 2 == 1;
    const int64_t Total = std::uniform_int_distribution<int64_t>(0, 5 * BlockSize)(Rng);
    const std::string Data = Bytes(Total, Rng());
    // How often the caller stores at the cursor rather than calling Write.
    const int StorePercent = std::uniform_int_distribution<int>(0, 100)(Rng);
    SCOPED_TRACE(testing::Message() << "case " << Case << (Async ? ", async" : ", sync") << ", " << Total
                                    << " bytes");
    // A new name for each case, so that no case depends on how soon the file
    // of the case before is let go of.
    const std::string Name = Dir.File("out" + std::to_string(Case) + ".bin");
    TCachedFileWriter W;
    W.Open(Name, Async);
    int64_t At = 0;
    while (At < Total) {
      const bool Store = std::uniform_int_distribution<int>(1, 100)(Rng) <= StorePercent;
      if (Store) {
        const int64_t N = std::min(StoreSize(Rng, W), Total - At);
        std::memcpy(W.Cursor, Data.data() + At, static_cast<size_t>(N));
        W.Cursor += N;
        W.Remaining -= static_cast<int32_t>(N);
        At += N;
        ASSERT_GE(W.Remaining, -OverflowRoom);
        if (W.Remaining <= 0) W.Flush();
      } else {
        const int64_t N = std::min(WriteSize(Rng, W), Total - At);
        W.Write(Data.data() + At, static_cast<int32_t>(N));
        At += N;
        ASSERT_GT(W.Remaining, 0) << "Write left no room";
      }
      ASSERT_EQ(W.Cursor + W.Remaining, W.Block.Data + W.Block.Size);
    }
    W.Done();
    const std::string OnDisk = ReadWholeFile(Name);
    std::remove(Name.c_str());
    ASSERT_EQ(OnDisk.size(), Data.size());
    ASSERT_TRUE(OnDisk == Data) << "first difference at byte "
                                << std::mismatch(OnDisk.begin(), OnDisk.end(), Data.begin()).first - OnDisk.begin();
  }
}

BRIMSELS_ON_EVERY_BACKEND(WriterProperty);

}  // namespace
