// What users of the face's writer reach for first: append mode, a close that
// syncs to the device, a char, a line with its end, and floating-point
// numbers formatted in place.
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/core/PageBlock.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

using Brimsels::mode;
using Brimsels::open_mode;
using Brimsels::writer;

// A log that grows run by run: what was there stays, the new bytes follow it,
// also when the file already holds more than a block, and a missing file is
// created.
TEST(StreamWriterFeaturesTest, AppendKeepsTheFileAndWritesBehindItsEnd) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File(Mode == mode::async ? "async.log" : "sync.log");
    std::string Want;
    for (const size_t Size : {size_t{5}, size_t{BlockSize + 3}, size_t{2 * BlockSize}, size_t{1}}) {
      {
        writer W(Name, Mode, open_mode::append);
        const std::string Run(Size, static_cast<char>('a' + Want.size() % 26));
        W.write(Run);
        Want += Run;
        W.close();
      }
      ASSERT_TRUE(ReadWholeFile(Name) == Want) << ReadWholeFile(Name).size() << " bytes, not " << Want.size();
    }
    // Without append the file is emptied as before.
    writer(Name, Mode).write(std::string_view("new"));
    EXPECT_EQ(ReadWholeFile(Name), "new");
  }
  std::error_code Ec;
  writer W = writer(Dir.File("made.log"), Ec, mode::async, open_mode::append);
  ASSERT_FALSE(Ec) << Ec.message();
  W.write_line("first");
  W.close();
  EXPECT_EQ(ReadWholeFile(Dir.File("made.log")), "first\n");
}

// Two appenders of ours do not share a log: their blocks would interleave,
// each cut wherever 256 KiB end, so the lines at every block's edge would be
// broken. The second is refused while the first is open (a sharing violation,
// std::errc::device_or_resource_busy), and the file keeps every byte of the
// first; once it is closed, the next appender opens. A durable close of an
// appender syncs what it wrote.
TEST(StreamWriterFeaturesTest, ASecondAppenderIsRefusedWhileTheFirstIsOpen) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = Dir.File(Mode == mode::async ? "async.log" : "sync.log");
    WriteWholeFile(Name, "before\n");
    {
      writer First(Name, Mode, open_mode::append);
      First.write_line("first");
      std::error_code Ec;
      writer Second(Name, Ec, Mode, open_mode::append);
      EXPECT_EQ(Ec, std::errc::device_or_resource_busy) << Ec.message();
      EXPECT_FALSE(Second.is_open());
      First.write(std::string(BlockSize + 5, 'x'));
      First.sync_and_close();
    }
    EXPECT_TRUE(ReadWholeFile(Name) == "before\nfirst\n" + std::string(BlockSize + 5, 'x'));
    writer Next(Name, Mode, open_mode::append);
    Next.write_line("next");
    Next.sync_and_close();
    EXPECT_TRUE(ReadWholeFile(Name) == "before\nfirst\n" + std::string(BlockSize + 5, 'x') + "next\n");
  }
}

TEST(StreamWriterFeaturesTest, SyncAndCloseLeavesTheWholeFile) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    const std::string Name = Dir.File("synced.txt");
    std::string Want;
    {
      writer W(Name, Mode);
      for (int I = 0; I < 100000; ++I) {
        W.write_int(I);
        W.write(',');
        Want += std::to_string(I) + ",";
      }
      W.sync_and_close();
      EXPECT_FALSE(W.is_open());
    }
    EXPECT_TRUE(ReadWholeFile(Name) == Want);
    std::error_code Ec;
    writer W = writer(Name, Ec, Mode);
    W.write_line("x");
    W.sync_and_close(Ec);
    EXPECT_FALSE(Ec) << Ec.message();
    EXPECT_EQ(ReadWholeFile(Name), "x\n");
  }
}

// Each way to write, through the writer and through its cursor alike.
TEST(StreamWriterFeaturesTest, CharsLinesAndFloatsInPlace) {
  TTempDir Dir;
  const std::string Name = Dir.File("pieces.txt");
  const std::string Want =
      "x|line\n|0.1|-0|1e+300|2.5|0.1|2.500|1.25e+02|inf|"
      "y|cursor\n|0.30000000000000004|3.1416|";
  {
    writer W(Name);
    W.write('x');
    W.write('|');
    W.write_line("line");
    for (const double V : {0.1, -0.0, 1e300, 2.5}) {
      W.write('|');
      W.write_float(V);
    }
    W.write('|');
    W.write_float(0.1f);
    W.write('|');
    W.write_float(2.5, std::chars_format::fixed, 3);
    W.write('|');
    W.write_float(125.0, std::chars_format::scientific, 2);
    W.write('|');
    W.write_float(1.0 / 0.0);
    W.write('|');
    {
      Brimsels::write_cursor C = W.cursor();
      C.write('y');
      C.write('|');
      C.write_line("cursor");
      C.write('|');
      C.write_float(0.1 + 0.2);
      C.write('|');
      C.write_float(3.14159265, std::chars_format::fixed, 4);
      C.write('|');
    }
    W.close();
  }
  EXPECT_EQ(ReadWholeFile(Name), Want);
}

// A number whose text does not fit the overflow room is refused and stores
// nothing; one that just fits is written whole.
TEST(StreamWriterFeaturesTest, AFloatLongerThanTheRoomIsRefused) {
  TTempDir Dir;
  const std::string Name = Dir.File("huge.txt");
  {
    writer W(Name);
    W.write_float(1e300, std::chars_format::fixed, 3000);  // 301 digits, the point, 3000 more
    try {
      W.write_float(1e308, std::chars_format::fixed, 4000);
      ADD_FAILURE() << "the number was taken";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code(), std::errc::invalid_argument);
      EXPECT_EQ(std::string(E.what()),
                "cannot write \"" + Name + "\": the number's text is longer than the 4096 bytes of a reservation");
    }
    {
      Brimsels::write_cursor C = W.cursor();
      EXPECT_THROW(C.write_float(-1e308, std::chars_format::fixed, 4000), Brimsels::file_error);
      C.write('?');
    }
    W.write('!');
    W.close();
  }
  const std::string Got = ReadWholeFile(Name);
  ASSERT_EQ(Got.size(), 301u + 1 + 3000 + 2);
  EXPECT_EQ(Got.substr(0, 2), "10");
  EXPECT_EQ(Got.substr(301, 4), ".000");
  EXPECT_EQ(Got.substr(Got.size() - 2), "?!");
}

}  // namespace
