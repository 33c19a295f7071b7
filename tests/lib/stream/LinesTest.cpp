// The C++ face's reader: lines under each line-end rule, whole across blocks
// and longer than a block, the blocks as chunks, and failures as exceptions
// or as codes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/core/PageBlock.h>
#include "lib/core/SeamFaults.h"
#include "lib/stream/LineModel.h"
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

using Brimsels::line_end;
using Brimsels::mode;

const char* RuleName(line_end Rule) {
  return Rule == line_end::lf ? "lf" : Rule == line_end::crlf ? "crlf" : "any";
}

std::vector<std::string> ReadLines(const std::string& Name, line_end Rule, mode Mode) {
  std::vector<std::string> Lines;
  for (std::string_view Line : Brimsels::lines(Brimsels::reader(Name, Mode), Rule)) Lines.emplace_back(Line);
  return Lines;
}

using TLines = std::vector<std::string>;

struct TLineCase {
  const char* Text;
  TLines Lf, CrLf, Any;
};

TEST(StreamLinesTest, EachLineEndRuleOnEveryMix) {
  const std::vector<TLineCase> Cases = {
      {"", {}, {}, {}},
      {"a", {"a"}, {"a"}, {"a"}},
      {"a\n", {"a"}, {"a"}, {"a"}},
      {"\n", {""}, {""}, {}},
      {"\n\n", {"", ""}, {"", ""}, {}},
      {"a\r\nb\n", {"a\r", "b"}, {"a", "b"}, {"a", "b"}},
      {"a\r\n\r\nb", {"a\r", "\r", "b"}, {"a", "", "b"}, {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}, {"a\rb\r"}, {"a", "b"}},
      {"a\n\rb", {"a", "\rb"}, {"a", "\rb"}, {"a", "b"}},
      {"\r\n\r\r\nx\n\ny\r", {"\r", "\r\r", "x", "", "y\r"}, {"", "\r", "x", "", "y\r"}, {"x", "y"}},
      {"one\r\ntwo\nthree\rfour", {"one\r", "two", "three\rfour"}, {"one", "two", "three\rfour"},
       {"one", "two", "three", "four"}},
  };
  TTempDir Dir;
  const std::string Name = Dir.File("mix.txt");
  for (const TLineCase& C : Cases) {
    WriteWholeFile(Name, C.Text);
    for (const mode Mode : {mode::async, mode::sync}) {
      SCOPED_TRACE(testing::PrintToString(std::string(C.Text)) + (Mode == mode::async ? " async" : " sync"));
      EXPECT_EQ(ReadLines(Name, line_end::lf, Mode), C.Lf);
      EXPECT_EQ(ReadLines(Name, line_end::crlf, Mode), C.CrLf);
      EXPECT_EQ(ReadLines(Name, line_end::any, Mode), C.Any);
      for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any})
        EXPECT_EQ(ReadLines(Name, Rule, Mode), ModelLines(C.Text, Rule)) << RuleName(Rule);
    }
  }
}

// The default rule: the lines Rust's BufRead::lines and Go's bufio.ScanLines
// give, on LF and on CR LF files alike.
TEST(StreamLinesTest, TheDefaultRuleGivesTheLinesOfRustAndGo) {
  const std::vector<std::pair<const char*, TLines>> Cases = {
      {"a\nb\n", {"a", "b"}},           {"a\r\nb\r\n", {"a", "b"}}, {"a\r\nb", {"a", "b"}},
      {"\n\n", {"", ""}},               {"\r\n\r\n", {"", ""}},     {"a\rb\n", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},           {"", {}},
  };
  TTempDir Dir;
  const std::string Name = Dir.File("default.txt");
  for (const auto& [Text, Want] : Cases) {
    WriteWholeFile(Name, Text);
    TLines Got;
    for (std::string_view Line : Brimsels::lines(Name)) Got.emplace_back(Line);
    EXPECT_EQ(Got, Want) << testing::PrintToString(std::string(Text));
  }
}

// Split at a byte of the caller's: every one ends a piece, the rest of the
// bytes (line feeds too) are data, in a piece within a block or across one.
TEST(StreamLinesTest, AByteOfTheCallersSplitsTheFile) {
  struct TCase {
    std::string Text;
    char Delimiter;
    TLines Want;
  };
  const std::vector<TCase> Cases = {
      {"a;b;;c", ';', {"a", "b", "", "c"}},
      {"a;b\n;\r\n;", ';', {"a", "b\n", "\r\n"}},
      {std::string("x\0y\0", 4), '\0', {"x", "y"}},
      {"1,2\n3,4\n", '\n', {"1,2", "3,4"}},
      {std::string(BlockSize + 9, 'v') + "|w", '|', {std::string(BlockSize + 9, 'v'), "w"}},
  };
  TTempDir Dir;
  const std::string Name = Dir.File("split.txt");
  for (const TCase& C : Cases) {
    WriteWholeFile(Name, C.Text);
    for (const mode Mode : {mode::async, mode::sync}) {
      TLines Got;
      for (std::string_view Piece : Brimsels::lines(Brimsels::reader(Name, Mode), C.Delimiter)) Got.emplace_back(Piece);
      EXPECT_TRUE(Got == C.Want) << testing::PrintToString(C.Text.substr(0, 20)) << " " << Got.size() << " pieces";
    }
  }
}

// Seeded random texts of short lines and runs of CR and LF, a few windows of
// the walk long, so that lines, CR LF pairs and runs of line ends fall on
// every position around the walk's window edges.
TEST(StreamLinesTest, RandomMixesMatchTheModel) {
  std::mt19937 Rng(20261222);
  TTempDir Dir;
  const std::string Name = Dir.File("random.txt");
  for (int Case = 0; Case < 60; ++Case) {
    std::string Text;
    const size_t Size = std::uniform_int_distribution<size_t>(0, 700)(Rng);
    while (Text.size() < Size) {
      const int Kind = std::uniform_int_distribution<int>(0, 9)(Rng);
      if (Kind < 5)
        Text.append(std::uniform_int_distribution<size_t>(1, 9)(Rng), 'a' + static_cast<char>(Kind));
      else
        Text += "\r\n\r\n\n\r"[std::uniform_int_distribution<int>(0, 5)(Rng)];
    }
    WriteWholeFile(Name, Text);
    for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any})
      EXPECT_EQ(ReadLines(Name, Rule, mode::async), ModelLines(Text, Rule))
          << RuleName(Rule) << " on " << testing::PrintToString(Text);
  }
}

// Lines across block boundaries: a CR LF split by one, a run of line ends
// across one, a line that fills a block exactly, and lines longer than one
// and than two blocks, which come out whole.
TEST(StreamLinesTest, LinesAcrossBlocksAndLongerThanABlockComeWhole) {
  std::string Text(BlockSize - 4, 'p');
  Text += "ab\r\n";                                      // its LF is the block's last byte... 
  Text += "cd\r";                                        // ...and this CR the next block's
  Text.resize(2 * BlockSize - 1, 'q');
  Text += "\r\n\r\n";                                    // a run of ends across the boundary
  Text += std::string(BlockSize + 100, 'L') + "\r\n";       // longer than a block
  Text += '\n';  // (a literal + a string trips a false -Wrestrict in g++ 12)
  Text.append(2 * BlockSize + 7, 'M');                    // longer than two, with no line end
  TTempDir Dir;
  const std::string Name = Dir.File("long.txt");
  WriteWholeFile(Name, Text);
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any}) {
      SCOPED_TRACE(std::string(RuleName(Rule)) + (Mode == mode::async ? " async" : " sync"));
      const TLines Got = ReadLines(Name, Rule, Mode);
      const TLines Want = ModelLines(Text, Rule);
      ASSERT_EQ(Got.size(), Want.size());
      for (size_t I = 0; I < Want.size(); ++I)
        EXPECT_TRUE(Got[I] == Want[I]) << "line " << I << ": " << Got[I].size() << " bytes, not " << Want[I].size();
    }
  }
}

// An asynchronous reader opens the file a second time, for overlapped reads,
// only when it is larger than one block: one that a block holds is read
// through the handle of the first open, where a read-ahead would find
// nothing to do.
TEST(StreamLinesTest, ChunksAreTheFileInOrderAndNeverEmpty) {
  TTempDir Dir;
  const std::string Name = Dir.File("chunks.bin");
  for (const size_t Size : {size_t{0}, size_t{1}, size_t{BlockSize}, size_t{BlockSize} + 1, 2 * size_t{BlockSize} + 5}) {
    std::string Text(Size, '\0');
    for (size_t I = 0; I < Size; ++I) Text[I] = static_cast<char>(I * 7 + I / 251);
    WriteWholeFile(Name, Text);
    for (const mode Mode : {mode::async, mode::sync}) {
      SCOPED_TRACE(std::to_string(Size) + (Mode == mode::async ? " async" : " sync"));
      std::string Got;
      for (std::span<const std::byte> Chunk : Brimsels::chunks(Brimsels::reader(Name, Mode))) {
        EXPECT_FALSE(Chunk.empty());
        Got.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
      }
      EXPECT_TRUE(Got == Text) << Got.size() << " bytes read of " << Size;
      const bool Overlapped = Mode == mode::async && Size > size_t{BlockSize};
      EXPECT_EQ(LastCreateFileCall().FlagsAndAttributes, Overlapped ? 0x48000000u : 0x08000000u);
    }
  }
}

TEST(StreamLinesTest, AMissingFileAsAnExceptionAndAsACode) {
  TTempDir Dir;
  const std::string Name = Dir.File("missing.txt");
  try {
    for (std::string_view Line : Brimsels::lines(Name)) static_cast<void>(Line);
    ADD_FAILURE() << "a missing file was read";
  } catch (const Brimsels::file_error& E) {
    EXPECT_EQ(E.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(E.operation(), "open for reading");
    EXPECT_EQ(E.path(), Name);
  }
  std::error_code Ec;
  int Lines = 0;
  for (std::string_view Line : Brimsels::lines(Name, line_end::lf, Ec)) {
    static_cast<void>(Line);
    ++Lines;
  }
  EXPECT_EQ(Ec, std::errc::no_such_file_or_directory) << Ec.value() << " " << Ec.message();
  EXPECT_EQ(Lines, 0);
  Brimsels::chunk_range Chunks = Brimsels::chunks(Name, Ec);
  EXPECT_EQ(Ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(Chunks.begin() == Chunks.end());
  Brimsels::reader R = Brimsels::reader(Dir.File("no-such-folder/x"), Ec);
  EXPECT_EQ(Ec, std::errc::no_such_file_or_directory) << Ec.value() << " " << Ec.message();
  EXPECT_FALSE(R.is_open());
}

// A read that fails after the first block: raised from the step, or, without
// exceptions, the end of the lines with the failure kept.
TEST(StreamLinesTest, AFailedReadIsRaisedOrEndsTheLines) {
  TTempDir Dir;
  const std::string Name = Dir.File("failing.txt");
  std::string Text;
  while (Text.size() < 3 * BlockSize) Text += "0123456789\n";
  WriteWholeFile(Name, Text);
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const bool Async = Mode == mode::async;
    {
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), 2, seam::TCause::IoError, 8));
      size_t Lines = 0;
      try {
        for (std::string_view Line : Brimsels::lines(Brimsels::reader(Name, Mode))) Lines += Line.size() == 10;
        ADD_FAILURE() << "the failed read went unreported";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), static_cast<int>(Want));
        EXPECT_EQ(E.operation(), "read");
      }
      EXPECT_LT(Lines, Text.size() / 11);
    }
    {
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), 2, seam::TCause::IoError, 8));
      std::error_code Ec;
      Brimsels::line_range Range = Brimsels::lines(Brimsels::reader(Name, Ec, Mode));
      ASSERT_FALSE(Ec);
      size_t Lines = 0;
      for (std::string_view Line : Range) Lines += Line.size() == 10;
      EXPECT_LT(Lines, Text.size() / 11);
      EXPECT_EQ(Range.error().value(), static_cast<int>(Want)) << Range.error().message();
    }
  }
}

// One failed read, then none, in synchronous mode: without exceptions the
// lines end there, and close(Ec) still reports the failure the reader kept,
// though Done itself then succeeds.
TEST(StreamLinesTest, CloseReportsTheKeptFailureOfAReadWhenDoneSucceeds) {
  TTempDir Dir;
  const std::string Name = Dir.File("failing-once.txt");
  std::string Text;
  while (Text.size() < 3 * BlockSize) Text += "0123456789\n";
  WriteWholeFile(Name, Text);
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const mode Mode : {mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    std::error_code Ec;
    Brimsels::line_range Range = Brimsels::lines(Brimsels::reader(Name, Ec, Mode));
    ASSERT_FALSE(Ec);
    size_t Lines = 0;
    {
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Mode == mode::async), 1, seam::TCause::IoError, 1));
      for (std::string_view Line : Range) Lines += Line.size() == 10;
    }
    EXPECT_LT(Lines, Text.size() / 11);
    EXPECT_EQ(Range.error().value(), static_cast<int>(Want));
    Range.source().close(Ec);
    EXPECT_EQ(Ec.value(), static_cast<int>(Want)) << Ec.message();
    EXPECT_FALSE(Range.source().is_open());
  }
}

// The last window of a block holds 63 bytes; the byte behind them in the
// reader's block is left from the block before (a line feed here). It is no
// line end of this file: the last line keeps its carriage return, as a last
// line without a line end does.
TEST(StreamLinesTest, TheByteBehindTheLastHeldWindowIsNoLineEnd) {
  TTempDir Dir;
  const std::string Name = Dir.File("window.txt");
  std::string Text = std::string(63, 'x') + "\n";  // the 64th byte of the first block: a line feed
  while (Text.size() + 10 < static_cast<size_t>(BlockSize)) Text += "123456789\n";
  Text += std::string(BlockSize - Text.size() - 1, 'z') + "\n";
  ASSERT_EQ(Text.size(), static_cast<size_t>(BlockSize));
  const std::string Last = std::string(62, 'y') + "\r";
  WriteWholeFile(Name, Text + Last);
  for (const mode Mode : {mode::sync, mode::async}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const TLines Lines = ReadLines(Name, line_end::crlf, Mode);
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), Last);
    EXPECT_EQ(Lines.front(), std::string(63, 'x'));
  }
}

}  // namespace
