// The face's appending writer when a write is cut short: part of a block
// lands at the end of the file, then the write fails. After the failure and
// the close (which writes the held block once more in the synchronous mode),
// the file holds what it held before and behind it an unbroken prefix of what
// was written, each byte once; in the synchronous mode, where the close's
// retry went through, the prefix reaches the end of the block that failed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/IoBackendTest.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

using namespace Brimsels;

namespace {

constexpr int64_t kBlock = 64 * 4096;  // the writer's block
constexpr int64_t kTotal = 3 * kBlock + 999;

// How the bytes reach the writer before the cut.
enum class TFeed : uint8_t {
  Writes,       // write() of 1000 bytes at a time: blocks flushed as they fill
  HeldThenFlush,  // 70000 bytes, then flush(): the held part of a block is what is cut
};

struct TCutCase {
  const char* Name;
  TFeed Feed;
  int32_t Nth;      // the write request that is cut short
  int64_t ShortBy;  // how many bytes of it do not land
};

const TCutCase kCases[] = {
    {"the second block cut short by 3000", TFeed::Writes, 2, 3000},
    {"the first block cut short to one byte", TFeed::Writes, 1, kBlock - 1},
    {"the held bytes of flush() cut short by 1", TFeed::HeldThenFlush, 1, 1},
    {"the held bytes of flush() cut short to 100", TFeed::HeldThenFlush, 1, 70000 - 100},
};

class AppendCutShort : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Old = "the log so far\n" + Bytes(3000, 5);
  std::string Data = Bytes(kTotal, 2);
  int32_t Files = 0;
};

// Writes Data into W as Feed says, stopping at the first failure; returns
// how many bytes the writer took before it.
int64_t Feed(writer& W, const std::string& Data, TFeed How) {
  int64_t Given = 0;
  try {
    if (How == TFeed::HeldThenFlush) {
      W.write(std::string_view(Data).substr(0, 70000));
      Given = 70000;
      W.flush();
      return Given;
    }
    while (Given < static_cast<int64_t>(Data.size())) {
      const int64_t N = std::min<int64_t>(1000, static_cast<int64_t>(Data.size()) - Given);
      W.write(std::string_view(Data).substr(static_cast<size_t>(Given), static_cast<size_t>(N)));
      Given += N;
    }
  } catch (const file_error&) {
  }
  return Given;
}

TEST_P(AppendCutShort, TheFileHoldsEachByteOnce) {
  for (const mode Mode : {mode::sync, mode::async}) {
    const bool Async = Mode == mode::async;
    for (const TCutCase& C : kCases) {
      SCOPED_TRACE(std::string(Async ? "async, " : "sync, ") + C.Name);
      const std::string Name = Dir.File("log" + std::to_string(++Files) + ".txt");
      WriteWholeFile(Name, Old);
      seam::ArmCutShortOnce(Async, C.Nth, C.ShortBy);
      std::error_code AtClose;
      {
        writer W(Name, Mode, open_mode::append);
        Feed(W, Data, C.Feed);
        W.close(AtClose);
      }
      sys::ClearFaults();
      EXPECT_EQ(AtClose.value(), static_cast<int>(seam::RaisedForCutShortOnce())) << AtClose.message();

      const std::string OnDisk = ReadWholeFile(Name);
      ASSERT_GE(OnDisk.size(), Old.size());
      EXPECT_EQ(OnDisk.substr(0, Old.size()), Old) << "the old content changed";
      const std::string Ours = OnDisk.substr(Old.size());
      EXPECT_TRUE(Ours.size() <= Data.size() && Data.compare(0, Ours.size(), Ours) == 0)
          << "the bytes appended (" << Ours.size() << ") are no prefix of what was written";
      // The transfer that was cut: a whole block, or the 70000 bytes held.
      const int64_t Cut = C.Feed == TFeed::Writes ? kBlock : 70000;
      const int64_t Before = int64_t{C.Nth - 1} * kBlock;
      // Synchronous: the close wrote what was left of the cut transfer.
      // Asynchronous: the worker never writes a failed transfer again.
      const int64_t Expected = Async ? Before + Cut - C.ShortBy : Before + Cut;
      EXPECT_EQ(static_cast<int64_t>(Ours.size()), Expected);
    }
  }
}

// A file of the caller's that appends (the shell's >> gives a program such
// a standard output): the writer writes it synchronously where the system
// puts it, and the close's retry of a block cut short must write only the
// rest of it, as for a file the writer opened itself.
TEST_P(AppendCutShort, CallersAppendingFileHoldsEachByteOnce) {
  for (const int32_t Nth : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "write " << Nth << " cut short");
    const std::string Name = Dir.File("log" + std::to_string(++Files) + ".txt");
    WriteWholeFile(Name, Old);
#ifdef _WIN32
    HANDLE Handle = CreateFileA(Name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Handle, INVALID_HANDLE_VALUE);
    const native_file File(static_cast<void*>(Handle));
#else
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    const native_file File(Fd);
#endif
    seam::ArmCutShortOnce(false, Nth, 5000);
    std::error_code AtClose;
    {
      writer W(File);
      Feed(W, Data, TFeed::Writes);
      W.close(AtClose);
    }
    sys::ClearFaults();
#ifdef _WIN32
    CloseHandle(Handle);
#else
    ::close(Fd);
#endif
    EXPECT_EQ(AtClose.value(), static_cast<int>(seam::RaisedForCutShortOnce())) << AtClose.message();
    const std::string OnDisk = ReadWholeFile(Name);
    ASSERT_GE(OnDisk.size(), Old.size());
    EXPECT_EQ(OnDisk.substr(0, Old.size()), Old) << "the old content changed";
    const std::string Ours = OnDisk.substr(Old.size());
    EXPECT_TRUE(Ours.size() <= Data.size() && Data.compare(0, Ours.size(), Ours) == 0)
        << "the bytes appended (" << Ours.size() << ") are no prefix of what was written";
    EXPECT_EQ(static_cast<int64_t>(Ours.size()), int64_t{Nth} * kBlock);
  }
}

BRIMSELS_ON_EVERY_BACKEND(AppendCutShort);

}  // namespace
