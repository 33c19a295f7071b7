// A writer of thread storage left to its destructor at its thread's end
// writes every byte: nothing it uses then (the requests in flight, the
// tables of the back ends, the page-block cache) has gone before it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <Brimsels/stream/Stream.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class ThreadEndTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

// 1,000,000 bytes: the last of them in a block still held at the end.
std::string Content(char Seed) {
  std::string Text;
  for (int I = 0; Text.size() < 1000000; ++I) {
    Text += std::to_string(I);
    Text += Seed;
    Text += '\n';
  }
  Text.resize(1000000);
  return Text;
}

// Text through W in pieces of 100 bytes, as a program writes its lines: the
// blocks go out one by one through the flush exchange.
void WriteInPieces(writer& W, const std::string& Text) {
  for (size_t At = 0; At < Text.size(); At += 100) W.write(std::string_view(Text).substr(At, 100));
}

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
