// The face's appending writer on a disk that runs full for real (a small
// tmpfs): the write that meets the end of the space lands in part, then
// fails. Space is then freed, and the close writes the held block once more
// (synchronous mode): only its part that did not land may go, so the file
// holds the old bytes and behind them each written byte once, up to the end
// of the block that failed. A mount is Linux's own means; on Windows the same
// path is reached through the fault seam (AppendCutShortTest).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <Brimsels/stream/Stream.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/linux/SmallTmpfs.h"

using namespace Brimsels;

namespace {

constexpr int64_t kBlock = 64 * 4096;  // the writer's block
// Room for the old log, a filler and three blocks and about half of a
// fourth; the filler's space is more than the rest of that block needs.
constexpr int64_t kCapacity = 6 * kBlock;
constexpr int64_t kFiller = 5 * kBlock / 2;

class AppendFullDisk : public TIoBackendTest {};

TEST_P(AppendFullDisk, RetryAfterSpaceCameBackWritesEachByteOnce) {
  const std::string Old = "the log so far\n" + Bytes(5000, 3);
  const std::string Data = Bytes(2 * kCapacity, 4);
  for (const mode Mode : {mode::sync, mode::async}) {
    SCOPED_TRACE(Mode == mode::sync ? "sync" : "async");
    TSmallTmpfs Disk(kCapacity);
    BRIMSELS_SKIP_UNLESS_MOUNTED(Disk);
    const std::string Name = Disk.File("log.txt");
    const std::string Filler = Disk.File("filler");
    WriteWholeFile(Name, Old);
    WriteWholeFile(Filler, Bytes(kFiller, 9));
    std::error_code AtClose;
    {
      writer W(Name, Mode, open_mode::append);
      int64_t Given = 0;
      try {
        while (Given < static_cast<int64_t>(Data.size())) {
          W.write(std::string_view(Data).substr(static_cast<size_t>(Given), 1000));
          Given += 1000;
        }
      } catch (const file_error& E) {
        EXPECT_EQ(E.code(), std::errc::no_space_on_device) << E.what();
      }
      EXPECT_LT(Given, static_cast<int64_t>(Data.size())) << "the disk never ran full";
      ASSERT_EQ(unlink(Filler.c_str()), 0);
      W.close(AtClose);
    }
    EXPECT_EQ(AtClose, std::errc::no_space_on_device) << AtClose.message();

    const std::string OnDisk = ReadWholeFile(Name);
    ASSERT_GE(OnDisk.size(), Old.size());
    EXPECT_EQ(OnDisk.substr(0, Old.size()), Old) << "the old content changed";
    const std::string Ours = OnDisk.substr(Old.size());
    EXPECT_TRUE(Ours.size() <= Data.size() && Data.compare(0, Ours.size(), Ours) == 0)
        << "the bytes appended (" << Ours.size() << ") are no prefix of what was written";
    // The space ran out within the fourth block. Synchronous: the close's
    // retry wrote the rest of it. Asynchronous: the worker does not write a
    // failed block again, so only what landed of it is there.
    if (Mode == mode::sync) {
      EXPECT_EQ(static_cast<int64_t>(Ours.size()), 4 * kBlock);
    } else {
      EXPECT_GT(static_cast<int64_t>(Ours.size()), 3 * kBlock);
      EXPECT_LT(static_cast<int64_t>(Ours.size()), 4 * kBlock);
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(AppendFullDisk);

}  // namespace
