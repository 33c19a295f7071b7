// The forms a C++ user reaches for: flush() and sync() while writing goes on,
// raw() lent and taken back, member open(), ranges that move and compose with
// std::views, names as std::string_view, and one reader read in several
// shapes one after the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/stream/Stream.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// What the compiler must accept of the ranges (what it must refuse is in
// tests/lib/stream/refused, built by ctest).
static_assert(std::ranges::input_range<line_range>);
static_assert(std::ranges::input_range<chunk_range>);
static_assert(std::movable<line_range> && std::movable<chunk_range>);
static_assert(std::ranges::viewable_range<line_range> && std::ranges::viewable_range<chunk_range>);
static_assert(std::ranges::viewable_range<line_range&>);
static_assert(std::same_as<std::ranges::range_value_t<line_range>, std::string_view>);
static_assert(std::is_nothrow_move_assignable_v<line_range>);
static_assert(std::is_constructible_v<file_name, std::string_view>);

std::string Contents(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::string Bytes(size_t Size, char Seed) {
  std::string Text(Size, '\0');
  for (size_t I = 0; I < Size; ++I) Text[I] = static_cast<char>(Seed + I % 23);
  return Text;
}

// flush() after pieces of these sizes, each time with every byte so far in
// the file and writing going on: a few bytes, a block less one, a block and
// a half (a full block in flight behind the part), several blocks, nothing.
TEST(FlushTest, EveryByteSoFarReachesTheFileAndWritingGoesOn) {
  const TTempDir Dir;
  const std::vector<size_t> Pieces = {5, BlockSize - 1, BlockSize + BlockSize / 2, 3 * BlockSize + 7, 0, 1};
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const bool Durable : {false, true}) {
      SCOPED_TRACE(std::string(Mode == mode::async ? "async" : "sync") + (Durable ? ", sync()" : ", flush()"));
      const std::string Name = Dir.File("flushed.bin");
      std::string Written;
      writer W(Name, Mode);
      for (size_t I = 0; I < Pieces.size(); ++I) {
        const std::string Piece = Bytes(Pieces[I], static_cast<char>('a' + I));
        W.write(Piece);
        Written += Piece;
        Durable ? W.sync() : W.flush();
        ASSERT_EQ(std::filesystem::file_size(Name), Written.size()) << "after piece " << I;
#ifndef _WIN32
        // (Windows shares no writer's file with readers.)
        ASSERT_EQ(Contents(Name), Written) << "after piece " << I;
#endif
      }
      W.write_line("end");
      W.close();
      EXPECT_EQ(Contents(Name), Written + "end\n");
    }
  }
}

TEST(FlushTest, ACursorAndAFlushedWriterKeepTheirOrder) {
  const TTempDir Dir;
  const std::string Name = Dir.File("cursor.txt");
  writer W(Name);
  {
    write_cursor C = W.cursor();
    C.write_int(12);
  }
  W.flush();
  EXPECT_EQ(std::filesystem::file_size(Name), 2u);
  {
    write_cursor C = W.cursor();
    C.write_int(345);
  }
  W.close();
  EXPECT_EQ(Contents(Name), "12345");
  EXPECT_THROW(W.flush(), file_error);  // closed
}

TEST(RawTest, TheLibrarysWriterIsLentAndTakenBack) {
  const TTempDir Dir;
  const std::string Name = Dir.File("raw.txt");
  {
    writer W(Name);
    W.write("face1 ");
    W.raw()->Write("raw ", 4);
    W.write("face2");
    W.close();
    EXPECT_EQ(Contents(Name), "face1 raw face2");
  }
  {
    // A raw flush of a part block writes it as the last one: the data is
    // there, later writes fail, and close() closes.
    writer W(Name);
    W.write("kept");
    W.raw()->Flush();
    EXPECT_THROW(W.write("lost"), file_error);
    EXPECT_THROW(W.close(), file_error);  // the failure of the write after the end
    EXPECT_EQ(Contents(Name), "kept");
  }
  {
    writer W(Name);
    W.write("done by raw");
    W.raw()->Done();
    EXPECT_FALSE(W.is_open());
    W.close();  // nothing left to close
    EXPECT_EQ(Contents(Name), "done by raw");
  }
  writer None;
  EXPECT_THROW((void)None.raw(), file_error);
  reader NoReader;
  EXPECT_THROW((void)NoReader.raw(), file_error);
}

TEST(RawTest, TheLibrarysReaderIsLentAndTakenBack) {
  const TTempDir Dir;
  const std::string Name = Dir.File("rawread.txt");
  std::ofstream(Name, std::ios::binary) << "ab\ncd\nef\n";
  reader R(Name);
  {
    const raw_reader Raw = R.raw();
    ASSERT_EQ(Raw->Remaining, 9);
    Raw->Cursor += 3;  // "ab\n" taken by the caller
    Raw->Remaining -= 3;
  }
  std::vector<std::string> Got;
  for (std::string_view Line : lines(R)) Got.emplace_back(Line);
  EXPECT_EQ(Got, (std::vector<std::string>{"cd", "ef"}));
}

TEST(OpenTest, MemberOpenOpensTheObject) {
  const TTempDir Dir;
  const std::string Name = Dir.File("member.txt");
  std::error_code Ec;
  writer W;
  W.open(Name, Ec);
  ASSERT_FALSE(Ec);
  ASSERT_TRUE(W.is_open());
  W.write_line("x");
  W.open(std::string_view(Dir.File("second.txt")), Ec);  // the first file is finished
  ASSERT_TRUE(W.is_open());
  W.close();
  EXPECT_EQ(Contents(Name), "x\n");
  reader R;
  R.open(Name, Ec);
  ASSERT_FALSE(Ec);
  EXPECT_TRUE(R.is_open());
  EXPECT_EQ(R.size(), 2);
  R.open(Dir.File("missing"), Ec);
  EXPECT_EQ(Ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(R.is_open());
  EXPECT_THROW(R.open(Dir.File("missing")), file_error);
}

// clang 14 cannot build libstdc++ 12's std::ranges::view_interface, so
// neither owning_view nor ref_view of any range (not even of a std::vector):
// no range composes with std::views there.
#if defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__)
#define BRIMSELS_NO_OWNING_VIEW 1
#endif

TEST(RangesTest, ATemporaryRangeComposesWithViews) {
#ifdef BRIMSELS_NO_OWNING_VIEW
  GTEST_SKIP() << "clang before 15 cannot build libstdc++'s view_interface, so no range composes with std::views here";
#else
  const TTempDir Dir;
  const std::string Name = Dir.File("views.txt");
  std::ofstream(Name, std::ios::binary) << "1\n22\n333\n4444\n55555\n";
  std::vector<std::string> Got;
  for (std::string_view Line : lines(std::string_view(Name)) | std::views::take(3)) Got.emplace_back(Line);
  EXPECT_EQ(Got, (std::vector<std::string>{"1", "22", "333"}));
  size_t Long = 0;
  for (std::string_view Line :
       lines(Name) | std::views::filter([](std::string_view L) { return L.size() > 2; }))
    Long += Line.size();
  EXPECT_EQ(Long, 3u + 4 + 5);
  size_t Bytes = 0;
  for (std::span<const std::byte> Chunk : chunks(Name) | std::views::take(1)) Bytes += Chunk.size();
  EXPECT_EQ(Bytes, 20u);
#endif
}

TEST(RangesTest, RangesMoveAndAHeldOneComposesWithViews) {
  const TTempDir Dir;
  const std::string Name = Dir.File("views.txt");
  std::ofstream(Name, std::ios::binary) << "1\n22\n333\n4444\n55555\n";
  std::vector<std::string> Got;
#ifndef BRIMSELS_NO_OWNING_VIEW
  line_range Held = lines(Name);
  for (std::string_view Line : Held | std::views::take(2)) Got.emplace_back(Line);
  EXPECT_EQ(Got, (std::vector<std::string>{"1", "22"}));
#endif
  line_range Range = lines(Dir.File("views.txt"));
  Range = lines(Name, '3');  // assigned over, the first one's reader closed
  Got.clear();
  for (std::string_view Piece : Range) Got.emplace_back(Piece);
  EXPECT_EQ(Got, (std::vector<std::string>{"1\n22\n", "", "", "\n4444\n55555\n"}));
}

// Numbered lines of many lengths, in CR LF, over several blocks.
std::string ShapesText() {
  std::string Text;
  for (int I = 0; Text.size() < 3 * static_cast<size_t>(BlockSize); ++I)
    Text += std::string(static_cast<size_t>(I % 97), 'a' + I % 26) + std::to_string(I) + "\r\n";
  return Text;
}

// The offset behind the line end of line K (0: none taken), and line K.
size_t BehindLine(const std::string& Text, size_t K) {
  size_t At = 0;
  for (size_t I = 0; I < K; ++I) At = Text.find('\n', At) + 1;
  return At;
}

// Lines and then chunks, at split points near the start, around each block
// boundary and at the end; then chunks and then lines.
TEST(ShapesTest, LinesThenChunksGiveEachByteOnce) {
  const TTempDir Dir;
  const std::string Name = Dir.File("shapes.txt");
  const std::string Text = ShapesText();
  std::ofstream(Name, std::ios::binary) << Text;
  size_t Total = 0;
  for (size_t At = 0; At < Text.size(); At = Text.find('\n', At) + 1) ++Total;
  // The line that crosses the first block boundary, and its neighbours.
  size_t Crossing = 0;
  while (BehindLine(Text, Crossing + 1) <= static_cast<size_t>(BlockSize)) ++Crossing;
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const size_t K : {size_t{0}, size_t{1}, size_t{7}, Crossing, Crossing + 1, Crossing + 2, Total - 1, Total}) {
      SCOPED_TRACE("lines taken: " + std::to_string(K) + (Mode == mode::async ? ", async" : ", sync"));
      reader R(Name, Mode);
      std::string FromLines;
      size_t Taken = 0;
      if (K > 0) {
        for (std::string_view Line : lines(R)) {
          FromLines.append(Line).append("\r\n");
          if (++Taken == K) break;
        }
      }
      std::string Rest;
      for (std::span<const std::byte> Chunk : chunks(R)) Rest.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
      const size_t Split = BehindLine(Text, K);
      EXPECT_EQ(FromLines, Text.substr(0, Split));
      EXPECT_EQ(Rest.size(), Text.size() - Split);
      EXPECT_TRUE(Rest == Text.substr(Split));
    }
  }
}

TEST(ShapesTest, ChunksThenLinesGiveEachByteOnce) {
  const TTempDir Dir;
  const std::string Name = Dir.File("shapes.txt");
  const std::string Text = ShapesText();
  std::ofstream(Name, std::ios::binary) << Text;
  for (const size_t Chunks : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE("chunks taken: " + std::to_string(Chunks));
    reader R(Name);
    std::string Head;
    size_t Taken = 0;
    for (std::span<const std::byte> Chunk : chunks(R)) {
      Head.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
      if (++Taken == Chunks) break;
    }
    ASSERT_EQ(Head.size(), Chunks * static_cast<size_t>(BlockSize));
    std::string Rest;
    for (std::string_view Line : lines(R, line_end::lf)) Rest.append(Line).append("\n");
    EXPECT_TRUE(Head + Rest == Text);
  }
}

}  // namespace
