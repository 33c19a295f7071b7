// A writer of thread storage left to its destructor at its thread's end
// writes every byte: nothing it uses then (the requests in flight, the
// tables of the back ends, the page-block cache) has gone before it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <Brimsels/stream/Stream.h>
#include "lib/stream/WrittenPieces.h"
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class ThreadEndTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

TEST_P(ThreadEndTest, AThreadLocalWriterLeftToItsDestructorWritesEveryByte) {
#ifdef _WIN32
  GTEST_SKIP() << "with mingw-w64 under wine, a thread's end that destroys a thread_local writer faults now and "
                  "then inside the heap (about one run in six), not yet explained: the destructors of thread "
                  "storage and the emulated TLS they use are torn down by the run time in an order not known here";
#endif
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File("tl");
    const std::string Text = Content('a');
    std::thread([&] {
      // Made before the thread's first request, so destroyed after whatever
      // the back ends keep per thread.
      thread_local writer W(Name, Mode);
      WriteInPieces(W, Text);
    }).join();
    const std::string Got = ReadWholeFile(Name);
    EXPECT_EQ(Got.size(), Text.size());
    EXPECT_TRUE(Got == Text);
  }
}

BRIMSELS_ON_EVERY_BACKEND(ThreadEndTest);

}  // namespace
