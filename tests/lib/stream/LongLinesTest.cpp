// Lines far longer than a block: whole, equal to the model's lines under
// each rule wherever their ends fall, gathered without growing the reader's
// block, and refused past the range's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/PageBlock.h>
#include "lib/core/SeamFaults.h"
#include "lib/stream/LineModel.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

using Brimsels::line_end;
using Brimsels::mode;
using TLines = std::vector<std::string>;

void ExpectSameLines(const TLines& Got, const TLines& Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t I = 0; I < Want.size(); ++I)
    ASSERT_TRUE(Got[I] == Want[I]) << "line " << I << ": " << Got[I].size() << " bytes, not " << Want[I].size();
}

// Seeded texts of short lines with long ones among them, some a byte or two
// either side of the reader's lead and of a block, others many blocks long,
// their ends any mix of CR and LF.
TEST(StreamLongLinesTest, LongLinesAmongShortOnesMatchTheModel) {
  std::mt19937 Rng(20261225);
  TTempDir Dir;
  const std::string Name = Dir.File("long.txt");
  const size_t Lengths[] = {4095, 4096, 4097, 4160, BlockSize - 1, BlockSize, BlockSize + 1, 3 * BlockSize + 63};
  const char* const Ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", ""};
  for (int Case = 0; Case < 6; ++Case) {
    std::string Text;
    for (int Piece = 0; Piece < 8; ++Piece) {
      const size_t Short = std::uniform_int_distribution<size_t>(0, 300)(Rng);
      for (size_t I = 0; I < Short; ++I) Text += "ab\n"[std::uniform_int_distribution<int>(0, 2)(Rng)];
      const size_t Long = Piece % 2 == 0 ? Lengths[std::uniform_int_distribution<size_t>(0, 7)(Rng)]
                                         : std::uniform_int_distribution<size_t>(4000, 700000)(Rng);
      Text.append(Long, static_cast<char>('c' + Piece));
      Text += Ends[std::uniform_int_distribution<size_t>(0, 5)(Rng)];
    }
    WriteWholeFile(Name, Text);
    for (const mode Mode : {mode::async, mode::sync}) {
      for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any}) {
        SCOPED_TRACE("case " + std::to_string(Case) + " rule " + std::to_string(static_cast<int>(Rule)));
        TLines Got;
        Brimsels::line_range Range = Brimsels::lines(Brimsels::reader(Name, Mode), Rule);
        for (std::string_view Line : Range) {
          Got.emplace_back(Line);
          // Gathered apart: the reader's lead keeps its one page.
          ASSERT_LE(Range.source().raw()->Block.Lead, 2 * PageSize);
        }
        ExpectSameLines(Got, ModelLines(Text, Rule));
      }
    }
  }
}

// A line end at each of the 64 places of the walk's window, behind a line
// longer than a block: the walk takes up behind it at the right bit.
TEST(StreamLongLinesTest, TheWalkGoesOnBehindALongLineWhereverItEnds) {
  TTempDir Dir;
  const std::string Name = Dir.File("edges.txt");
  for (size_t Offset = 0; Offset < 64; ++Offset) {
    std::string Text(2 * BlockSize + Offset, 'x');
    Text += "\r\n\nshort\n\r\nlast";
    WriteWholeFile(Name, Text);
    for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any}) {
      SCOPED_TRACE(std::to_string(Offset) + " rule " + std::to_string(static_cast<int>(Rule)));
      TLines Got;
      for (std::string_view Line : Brimsels::lines(Name, Rule)) Got.emplace_back(Line);
      ExpectSameLines(Got, ModelLines(Text, Rule));
    }
  }
}

// A line beyond the range's limit, wherever it lies: within a block, gathered
// across blocks, and as the last line without a line end. Raised, or the
// lines end before it with the code kept; a line at the limit is taken.
TEST(StreamLongLinesTest, ALineBeyondTheLimitIsRefused) {
  struct TCase {
    const char* Where;
    size_t Length;
    size_t Limit;
    bool Ended;  // the long line has a line end behind it
  };
  const TCase Cases[] = {
      {"in a block", 20000, 10000, true},
      {"gathered", 3 * BlockSize + 5, BlockSize, true},
      {"last, without an end", 20000, 10000, false},
      {"gathered, last", 3 * BlockSize + 5, BlockSize, false},
  };
  TTempDir Dir;
  const std::string Name = Dir.File("limit.txt");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    WriteWholeFile(Name, "first\n" + std::string(C.Length, 'x') + (C.Ended ? "\nafter\n" : ""));
    const std::string Why = "a line longer than " + std::to_string(C.Limit) + " bytes";
    try {
      for (std::string_view Line : Brimsels::lines(Name).max_line(C.Limit)) static_cast<void>(Line);
      ADD_FAILURE() << "the line was taken";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code(), std::errc::value_too_large);
      EXPECT_EQ(std::string(E.what()), "cannot read \"" + Name + "\": " + Why);
    }
    std::error_code Ec;
    TLines Got;
    Brimsels::line_range Range = Brimsels::lines(Name, line_end::crlf, Ec);
    for (std::string_view Line : Range.max_line(C.Limit)) Got.emplace_back(Line);
    EXPECT_EQ(Got, TLines{"first"});
    EXPECT_EQ(Range.error(), std::errc::value_too_large);
    // At the limit the line is taken.
    Got.clear();
    for (std::string_view Line : Brimsels::lines(Name).max_line(C.Length)) Got.emplace_back(Line.substr(0, 5));
    EXPECT_EQ(Got, C.Ended ? (TLines{"first", "xxxxx", "after"}) : (TLines{"first", "xxxxx"}));
  }
}

// Limits below the walk's window of 64 bytes, on seeded mixes of short lines
// and runs of line ends under every rule: the lines come as the model's up
// to the first one longer than the limit, which is refused there (kept
// without exceptions, raised with them after the same lines). The line
// that passes may start and stop within one window, cross windows, or be
// the last one without a line end.
TEST(StreamLongLinesTest, ALimitBelowAWindowEndsTheLinesAtTheFirstLongerOne) {
  std::mt19937 Rng(20261226);
  TTempDir Dir;
  const std::string Name = Dir.File("small-limit.txt");
  // First: a line past the limit within the first window, which ends with a
  // line end, so that the next window's lines are whole lines of their own.
  std::string Fixed = "abc\n" + std::string(10, 'x') + "\n";
  for (int I = 0; I < 16; ++I) Fixed += "de\n";
  Fixed += "\nfg\nhi\n";
  ASSERT_EQ(Fixed[63], '\n');
  for (int Case = 0; Case < 81; ++Case) {
    std::string Text = Case == 0 ? Fixed : "";
    const size_t Size = std::uniform_int_distribution<size_t>(0, 400)(Rng);
    const size_t Longest = std::uniform_int_distribution<size_t>(1, 80)(Rng);
    while (Case != 0 && Text.size() < Size) {
      if (std::uniform_int_distribution<int>(0, 2)(Rng) == 0)
        Text += "\r\n\n\r"[std::uniform_int_distribution<int>(0, 3)(Rng)];
      else
        Text.append(std::uniform_int_distribution<size_t>(1, Longest)(Rng), 'a' + static_cast<char>(Case % 26));
    }
    WriteWholeFile(Name, Text);
    const size_t Limit = Case == 0 ? 5 : std::uniform_int_distribution<size_t>(0, 70)(Rng);
    for (const line_end Rule : {line_end::lf, line_end::crlf, line_end::any}) {
      SCOPED_TRACE("limit " + std::to_string(Limit) + ", rule " + std::to_string(static_cast<int>(Rule)) + " on " +
                   testing::PrintToString(Text));
      TLines Want = ModelLines(Text, Rule);
      const bool Refused = CutAtLimit(Want, Limit);
      std::error_code Ec;
      Brimsels::line_range Range = Brimsels::lines(Name, Rule, Ec);
      TLines Got;
      for (std::string_view Line : Range.max_line(Limit)) Got.emplace_back(Line);
      EXPECT_EQ(Got, Want);
      EXPECT_EQ(Range.error() == std::errc::value_too_large, Refused);
      Got.clear();
      bool Raised = false;
      try {
        for (std::string_view Line : Brimsels::lines(Name, Rule).max_line(Limit)) Got.emplace_back(Line);
      } catch (const Brimsels::file_error& E) {
        Raised = E.code() == std::errc::value_too_large;
      }
      EXPECT_EQ(Got, Want);
      EXPECT_EQ(Raised, Refused);
    }
  }
}

// Every limit from 0 to 70 cuts exactly at the limit: a line of the limit's
// length (or a byte shorter) is taken, one a byte longer is refused, whether
// it lies within one 64-byte window of the walk (from the file's first byte,
// or behind one empty line), crosses from one window into the next, or
// starts a window of its own. A first line of 63 bytes under a limit of 62
// is the longest that fits one window. Behind a line that is taken, the
// next one comes as well; a refused one ends the lines, raised with
// exceptions and kept without, after the same lines.
TEST(StreamLongLinesTest, EveryLimitUpTo70CutsExactlyAtTheLimit) {
  TTempDir Dir;
  const std::string Name = Dir.File("cut.txt");
  for (size_t Limit = 0; Limit <= 70; ++Limit) {
    for (const size_t Length : {Limit - 1, Limit, Limit + 1}) {
      if (Length > Limit + 1) continue;  // Limit 0: no line a byte shorter
      for (const size_t Lead : {0, 1, 40, 64}) {  // empty lines in front of it
        const std::string After(std::min<size_t>(Limit, 3), 'z');
        WriteWholeFile(Name, std::string(Lead, '\n') + std::string(Length, 'x') + "\n" + After + "\n");
        TLines Want(Lead, "");
        const bool Refused = Length > Limit;
        if (!Refused) {
          Want.push_back(std::string(Length, 'x'));
          Want.push_back(After);
        }
        SCOPED_TRACE("limit " + std::to_string(Limit) + ", a line of " + std::to_string(Length) + " bytes behind " +
                     std::to_string(Lead) + " empty lines");
        std::error_code Ec;
        Brimsels::line_range Range = Brimsels::lines(Name, line_end::crlf, Ec);
        TLines Got;
        for (std::string_view Line : Range.max_line(Limit)) Got.emplace_back(Line);
        EXPECT_EQ(Got, Want);
        EXPECT_EQ(Range.error() == std::errc::value_too_large, Refused) << Range.error().message();
        Got.clear();
        bool Raised = false;
        try {
          for (std::string_view Line : Brimsels::lines(Name).max_line(Limit)) Got.emplace_back(Line);
        } catch (const Brimsels::file_error& E) {
          Raised = E.code() == std::errc::value_too_large;
        }
        EXPECT_EQ(Got, Want);
        EXPECT_EQ(Raised, Refused);
      }
    }
  }
}

// A read that fails while a long line is being gathered: raised, or the
// lines end with the failure kept, and the part gathered is no line.
TEST(StreamLongLinesTest, AFailedReadWithinALongLineEndsTheLines) {
  TTempDir Dir;
  const std::string Name = Dir.File("failing.txt");
  WriteWholeFile(Name, "first\n" + std::string(4 * BlockSize, 'x') + "\nlast\n");
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const bool Async = Mode == mode::async;
    {
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), 3, seam::TCause::IoError, 8));
      TLines Got;
      try {
        for (std::string_view Line : Brimsels::lines(Brimsels::reader(Name, Mode))) Got.emplace_back(Line);
        ADD_FAILURE() << "the failed read went unreported";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), static_cast<int>(Want));
      }
      EXPECT_EQ(Got, TLines{"first"});
    }
    {
      sys::ScopedFault Fault(seam::Fail(seam::ReadCall(Async), 3, seam::TCause::IoError, 8));
      std::error_code Ec;
      Brimsels::line_range Range = Brimsels::lines(Brimsels::reader(Name, Ec, Mode));
      TLines Got;
      for (std::string_view Line : Range) Got.emplace_back(Line);
      EXPECT_EQ(Got, TLines{"first"});
      EXPECT_EQ(Range.error().value(), static_cast<int>(Want));
    }
  }
}

// A range is one pass: a second loop gives nothing, never the last block again.
TEST(StreamLongLinesTest, ASecondLoopOverARangeGivesNothing) {
  TTempDir Dir;
  const std::string Name = Dir.File("once.txt");
  WriteWholeFile(Name, "a\nb\nc\n");
  Brimsels::line_range Lines = Brimsels::lines(Name);
  size_t First = 0, Second = 0;
  for (std::string_view Line : Lines) First += Line.size();
  for (std::string_view Line : Lines) Second += Line.size() + 1;
  EXPECT_EQ(First, 3u);
  EXPECT_EQ(Second, 0u);
  Brimsels::chunk_range Chunks = Brimsels::chunks(Name);
  First = Second = 0;
  for (std::span<const std::byte> Chunk : Chunks) First += Chunk.size();
  for (std::span<const std::byte> Chunk : Chunks) Second += Chunk.size() + 1;
  EXPECT_EQ(First, 6u);
  EXPECT_EQ(Second, 0u);
}

}  // namespace
