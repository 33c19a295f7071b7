// The library's appending writer (TCachedFileWriter::OpenAppend) beside
// another program that appends to the same file through O_APPEND between its
// blocks: each block of ours goes to the end as it is then, so no byte of
// either side is lost or overwritten, and the close cuts nothing.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/PageBlock.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// Their record number N: "<N>", which no block of ours holds.
std::string Record(int N) {
  std::string R(1, '<');
  R += std::to_string(N);
  R += '>';
  return R;
}

TEST(LibraryAppendBesideOthers, EachBlockLandsBehindWhatOthersAppended) {
  TTempDir Dir;
  constexpr int kBlocks = 6;
  for (const bool Async : {true, false}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    const std::string Name = Dir.File(Async ? "async.log" : "sync.log");
    WriteWholeFile(Name, "head\n");
    int Count = 0;
    const auto Other = [&] {
      const int Fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(Fd, 0);
      const std::string R = Record(Count++);
      EXPECT_EQ(::write(Fd, R.data(), R.size()), static_cast<ssize_t>(R.size()));
      ::close(Fd);
    };
    std::string Ours = "head\n";
    {
      TCachedFileWriter W;
      W.OpenAppend(Name, Async);
      Other();  // between the open and the first block
      for (int B = 0; B < kBlocks; ++B) {
        const std::string Block(static_cast<size_t>(BlockSize), static_cast<char>('a' + B));
        W.Write(Block.data(), BlockSize);  // a whole block: written (or started) now
        Ours += Block;
        Other();
      }
      W.Done();
    }
    // Their records out, in order, and what is left is the head and our blocks.
    std::string File = ReadWholeFile(Name);
    for (int R = 0; R < Count; ++R) {
      const std::string Theirs = Record(R);
      const size_t At = File.find(Theirs);
      ASSERT_NE(At, std::string::npos) << "their record " << R << " was overwritten";
      File.erase(At, Theirs.size());
    }
    EXPECT_TRUE(File == Ours) << File.size() << " bytes of ours, not " << Ours.size();
  }
}

}  // namespace
