// The C++ face's writer: every byte reaches the file whether it is closed or
// only destroyed, failures of the last write come out of close() and are kept
// by the destructor, and the bounded reservation refuses what its room
// cannot take.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/core/PageBlock.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

using Brimsels::mode;
using Brimsels::writer;

const char* ModeName(mode Mode) { return Mode == mode::async ? "async" : "sync"; }

// Fills W with Count rows through every way the face offers, and returns what
// the file must then hold.
std::string FillRows(writer& W, int32_t Count) {
  std::string Want;
  for (int32_t N = 0; N < Count; ++N) {
    switch (N % 4) {
      case 0:
        W.write(std::string_view("row "));
        Want += "row ";
        W.write_int(-static_cast<int64_t>(N) * 1000003);
        Want += std::to_string(-static_cast<int64_t>(N) * 1000003);
        break;
      case 1: {
        const std::span<char> Room = W.reserve(16);
        const int Length = std::snprintf(Room.data(), Room.size(), "r%07d", N);
        W.commit(static_cast<size_t>(Length));
        Want.append(Room.data(), static_cast<size_t>(Length));
        break;
      }
      case 2: {
        Brimsels::write_cursor C = W.cursor();
        C.write_int(static_cast<uint32_t>(N));
        C.write(std::string_view(","));
        Want += std::to_string(N) + ",";
        break;
      }
      default: {
        // Now and then a run longer than a block, which goes past the buffer.
        const std::string Run(N % 997 == 3 ? BlockSize + 5 : N % 50, static_cast<char>('a' + N % 26));
        W.write(std::as_bytes(std::span(Run.data(), Run.size())));
        Want += Run;
      }
    }
    W.write(std::string_view("\n"));
    Want += "\n";
  }
  return Want;
}

TEST(StreamWriterTest, EveryByteReachesTheFileWithOrWithoutClose) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const int32_t Rows : {0, 1, 4000, 60000}) {
      for (const bool Close : {true, false}) {
        SCOPED_TRACE(std::string(ModeName(Mode)) + ", " + std::to_string(Rows) + " rows" +
                     (Close ? ", closed" : ", destroyed unclosed"));
        const std::string Name = Dir.File("rows.txt");
        std::string Want;
        {
          writer W(Name, Mode);
          Want = FillRows(W, Rows);
          if (Close) W.close();
        }
        EXPECT_FALSE(Brimsels::take_unclosed_error());
        EXPECT_EQ(ReadWholeFile(Name), Want);
      }
    }
  }
}

TEST(StreamWriterTest, AFullDiskAtCloseIsRaisedAndAtDestructionKept) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(ModeName(Mode));
    const bool Async = Mode == mode::async;
    const DWORD Want = seam::Raised(seam::TCause::DiskFull);
    {
      writer W(Dir.File("close.txt"), Mode);
      W.write(std::string_view("held until close"));
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 4));
      try {
        W.close();
        ADD_FAILURE() << "close() raised nothing";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), static_cast<int>(Want));
        EXPECT_EQ(E.code(), std::errc::no_space_on_device);
        EXPECT_EQ(E.path(), Dir.File("close.txt"));
      }
      EXPECT_FALSE(W.is_open());
      W.close();  // closed: nothing more to do, nothing raised again
    }
    EXPECT_FALSE(Brimsels::take_unclosed_error()) << "a closed writer's failure is the caller's already";
    {
      std::error_code Opened;
      writer W = writer(Dir.File("close-ec.txt"), Opened, Mode);
      ASSERT_FALSE(Opened) << Opened.message();
      W.write_int(42);
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 4));
      std::error_code Ec;
      W.close(Ec);
      EXPECT_EQ(Ec, std::errc::no_space_on_device) << Ec.message();
      EXPECT_EQ(Ec.value(), static_cast<int>(Want));
    }
    {
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 4));
      writer W(Dir.File("destroyed.txt"), Mode);
      W.write(std::string(1000, 'x'));
    }
    const std::error_code Kept = Brimsels::take_unclosed_error();
    EXPECT_EQ(Kept.value(), static_cast<int>(Want)) << Kept.message();
    EXPECT_FALSE(Brimsels::take_unclosed_error()) << "handed over once";
  }
}

TEST(StreamWriterTest, AFailedWriteStopsTheWriterAndCloseGivesTheFirstFailure) {
  TTempDir Dir;
  const DWORD Want = seam::Raised(seam::TCause::DiskFull);
  std::error_code Ec;
  writer W = writer(Dir.File("kept.txt"), Ec, mode::sync);
  ASSERT_FALSE(Ec);
  {
    sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 100));
    // Several blocks' worth: the first flush fails, the rest goes to scratch
    // room without a raise or a crash.
    for (int32_t N = 0; N < 3 * BlockSize / 8; ++N) {
      Brimsels::write_cursor C = W.cursor();
      C.write_int(N % 10000000);
    }
    EXPECT_EQ(W.error().value(), static_cast<int>(Want)) << W.error().message();
    W.close(Ec);
  }
  EXPECT_EQ(Ec.value(), static_cast<int>(Want)) << Ec.message();
}

// A synchronous write that fails once: the writer takes no more data, and
// close() writes the block the library still holds once more (from the
// library's own fields, not the face's scratch room) before it reports the
// failure. The file is then the first block, whole.
TEST(StreamWriterTest, CloseAfterAFailureWritesTheHeldBlockAndReportsTheFailure) {
  TTempDir Dir;
  const std::string Name = Dir.File("once.txt");
  const DWORD Want = seam::Raised(seam::TCause::DiskFull);
  std::string Data;
  for (int I = 0; Data.size() < BlockSize + 100; ++I) Data += std::to_string(I) + "\n";
  std::error_code Ec;
  writer W = writer(Name, Ec, mode::sync);
  ASSERT_FALSE(Ec);
  {
    sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 1));
    W.write(std::string_view(Data).substr(0, BlockSize));
    W.write(std::string_view(Data).substr(BlockSize));
    EXPECT_EQ(W.error().value(), static_cast<int>(Want)) << W.error().message();
    W.write(std::string_view("after the failure"));
  }
  W.close(Ec);
  EXPECT_EQ(Ec.value(), static_cast<int>(Want)) << Ec.message();
  const std::string Got = ReadWholeFile(Name);
  EXPECT_EQ(Got.size(), static_cast<size_t>(BlockSize));
  EXPECT_TRUE(Got == Data.substr(0, BlockSize)) << "the held block is not what was written";
}

TEST(StreamWriterTest, ReservationsAndCommitsBeyondTheOverflowRoomAreRefused) {
  TTempDir Dir;
  const std::string Name = Dir.File("bounded.txt");
  {
    writer W(Name);
    W.write(std::string_view("a"));
    EXPECT_EQ(W.reserve(4096).size(), 4096u);
    for (const size_t Count : {size_t{4097}, size_t{1} << 20}) {
      try {
        W.reserve(Count);
        ADD_FAILURE() << "reserve(" << Count << ") was taken";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.what(), "cannot reserve \"" + Name + "\": " + std::to_string(Count) +
                                " bytes asked for, and a reservation holds at most 4096");
        EXPECT_EQ(E.code(), std::errc::invalid_argument);
      }
    }
    EXPECT_THROW(W.commit(4097), Brimsels::file_error);
    {
      Brimsels::write_cursor C = W.cursor();
      EXPECT_THROW(C.reserve(4097), Brimsels::file_error);
      EXPECT_THROW(W.write(std::string_view("lent")), Brimsels::file_error);
    }
    // A refused call changes nothing: the writer goes on.
    W.write(std::string_view("b"));
    W.close();
    EXPECT_THROW(W.write(std::string_view("after close")), Brimsels::file_error);
    EXPECT_THROW(W.reserve(1), Brimsels::file_error);
    // The largest reservation is within the limit: refused for the closed
    // writer, not for its size.
    try {
      W.reserve(4096);
      ADD_FAILURE() << "a closed writer took a reservation";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code().value(), 6) << E.what();  // ERROR_INVALID_HANDLE: closed, not too large
    }
  }
  EXPECT_EQ(ReadWholeFile(Name), "ab");

  // Without exceptions the refusal is the writer's failure: what the caller
  // meant to write cannot all reach the file.
  std::error_code Ec;
  writer W = writer(Dir.File("bounded-ec.txt"), Ec);
  ASSERT_FALSE(Ec);
  EXPECT_EQ(W.reserve(4097).size(), 4096u);
  W.write(std::string_view("discarded"));
  EXPECT_EQ(W.error(), std::errc::invalid_argument);
  W.close(Ec);
  EXPECT_EQ(Ec, std::errc::invalid_argument);
}

// The largest reservation, 4096 bytes, committed whole: at the start of a
// block, one byte in, and where it runs over the end of the block by 1 byte
// and by all but 1, through the writer and through a cursor alike. Every
// byte of it reaches the file, in order.
TEST(StreamWriterTest, TheLargestReservationCommittedWholeKeepsEveryByte) {
  TTempDir Dir;
  const std::string Name = Dir.File("largest.txt");
  const size_t Leads[] = {0, 1, BlockSize - 4095, BlockSize - 1, BlockSize};
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const bool Cursor : {false, true}) {
      for (const size_t Lead : Leads) {
        SCOPED_TRACE(std::string(ModeName(Mode)) + (Cursor ? ", cursor" : ", writer") + ", lead " +
                     std::to_string(Lead));
        std::string Want(Lead, '.');
        for (int I = 0; I < 3 * 4096; ++I) Want += static_cast<char>('A' + I % 23);
        const size_t Committed = Want.size();
        {
          writer W(Name, Mode);
          W.write(std::string_view(Want.data(), Lead));
          for (size_t At = Lead; At < Committed; At += 4096) {
            if (Cursor) {
              Brimsels::write_cursor C = W.cursor();
              const std::span<char> Room = C.reserve(4096);
              ASSERT_EQ(Room.size(), 4096u);
              std::memcpy(Room.data(), Want.data() + At, 4096);
              C.commit(4096);
            } else {
              const std::span<char> Room = W.reserve(4096);
              ASSERT_EQ(Room.size(), 4096u);
              std::memcpy(Room.data(), Want.data() + At, 4096);
              W.commit(4096);
            }
          }
          {
            // The room is not used up by a whole commit: a cursor begun now
            // still holds the writer.
            Brimsels::write_cursor C = W.cursor();
            C.write(std::string_view("|end"));
          }
          W.close();
        }
        Want += "|end";
        const std::string Got = ReadWholeFile(Name);
        EXPECT_EQ(Got.size(), Want.size());
        EXPECT_TRUE(Got == Want) << "the file differs from what was committed";
      }
    }
  }
}

// Each type's extremes in full: the minimum has one character more than the
// maximum of the same width.
TEST(StreamWriterTest, WriteIntWritesEveryTypesExtremesInFull) {
  TTempDir Dir;
  const std::string Name = Dir.File("ints.txt");
  const std::string Want =
      "-128,127,255,-32768,32767,65535,-2147483648,2147483647,4294967295,"
      "-9223372036854775808,9223372036854775807,18446744073709551615,0,";
  for (const bool Cursor : {false, true}) {
    SCOPED_TRACE(Cursor ? "cursor" : "writer");
    {
      writer W(Name, mode::sync);
      const auto Put = [&](auto Value) {
        if (Cursor) {
          Brimsels::write_cursor C = W.cursor();
          C.write_int(Value);
          C.write(std::string_view(","));
        } else {
          W.write_int(Value);
          W.write(std::string_view(","));
        }
      };
      Put(std::numeric_limits<int8_t>::min());
      Put(std::numeric_limits<int8_t>::max());
      Put(std::numeric_limits<uint8_t>::max());
      Put(std::numeric_limits<int16_t>::min());
      Put(std::numeric_limits<int16_t>::max());
      Put(std::numeric_limits<uint16_t>::max());
      Put(std::numeric_limits<int32_t>::min());
      Put(std::numeric_limits<int32_t>::max());
      Put(std::numeric_limits<uint32_t>::max());
      Put(std::numeric_limits<int64_t>::min());
      Put(std::numeric_limits<int64_t>::max());
      Put(std::numeric_limits<uint64_t>::max());
      Put(0);
      W.close();
    }
    EXPECT_EQ(ReadWholeFile(Name), Want);
  }
}

TEST(StreamWriterTest, OpenFailuresAsExceptionsAndAsCodes) {
  TTempDir Dir;
  const std::string Name = Dir.File("no-such-folder/out.txt");
  try {
    writer W(Name);
    ADD_FAILURE() << "opened in a missing folder";
  } catch (const Brimsels::file_error& E) {
    EXPECT_EQ(E.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(E.operation(), "open for writing");
    EXPECT_EQ(E.path(), Name);
  }
  std::error_code Ec;
  writer W = writer(Name, Ec);
  EXPECT_EQ(Ec, std::errc::no_such_file_or_directory) << Ec.value() << " " << Ec.message();
  EXPECT_STREQ(Ec.category().name(), "brimsels");
  EXPECT_FALSE(W.is_open());
  W.close(Ec);  // no file: nothing to do
  EXPECT_FALSE(Ec);
}

}  // namespace

namespace {

// A commit may take no more than its reservation: one beyond it (snprintf's
// length of a text it had to cut, its -1, a commit with no reservation) is
// refused and stores nothing, through the writer and through a cursor.
TEST(StreamWriterTest, ACommitBeyondItsReservationIsRefusedAndStoresNothing) {
  struct TCase {
    size_t Reserved;  // SIZE_MAX: no reservation since the last commit
    size_t Committed;
  };
  const TCase Cases[] = {{4, 8}, {4, 5}, {0, 1}, {16, static_cast<size_t>(-1)}, {SIZE_MAX, 3}};
  TTempDir Dir;
  const std::string Name = Dir.File("commit.txt");
  for (const bool ByCursor : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::to_string(C.Reserved) + " reserved, " + std::to_string(C.Committed) +
                   (ByCursor ? " by a cursor" : ""));
      {
        writer W(Name);
        W.write(std::string_view("ab"));
        const auto Try = [&](auto& Out) {
          if (C.Reserved == SIZE_MAX) {
            std::memcpy(Out.reserve(4).data(), "zz", 2);
            Out.commit(2);
          } else {
            std::memset(Out.reserve(C.Reserved).data(), 'x', C.Reserved);
          }
          try {
            Out.commit(C.Committed);
            ADD_FAILURE() << "the commit was taken";
          } catch (const Brimsels::file_error& E) {
            EXPECT_EQ(E.code(), std::errc::invalid_argument);
            EXPECT_EQ(E.operation(), "commit");
          }
          Out.write(std::string_view("c"));
        };
        if (ByCursor) {
          Brimsels::write_cursor Cursor = W.cursor();
          Try(Cursor);
        } else {
          Try(W);
        }
        W.close();
      }
      EXPECT_EQ(ReadWholeFile(Name), C.Reserved == SIZE_MAX ? "abzzc" : "abc");
      // Without exceptions the refusal is kept, and the writer takes no more.
      std::error_code Ec;
      {
        writer W = writer(Name, Ec);
        ASSERT_FALSE(Ec);
        W.write(std::string_view("ab"));
        if (C.Reserved != SIZE_MAX) W.reserve(C.Reserved);
        if (ByCursor) {
          Brimsels::write_cursor Cursor = W.cursor();
          if (C.Reserved != SIZE_MAX) Cursor.reserve(C.Reserved);
          Cursor.commit(C.Committed);
          Cursor.write(std::string_view("c"));
        } else {
          W.commit(C.Committed);
          W.write(std::string_view("c"));
        }
        EXPECT_EQ(W.error(), std::errc::invalid_argument);
        W.close(Ec);
      }
      EXPECT_EQ(Ec, std::errc::invalid_argument);
      EXPECT_EQ(ReadWholeFile(Name), "ab");
    }
  }
}

// snprintf into a reservation, given the byte behind it for its NUL: a text
// that fits is committed whole, one that had to be cut is refused.
TEST(StreamWriterTest, TheSnprintfIdiomCommitsWholeTextsOnly) {
  TTempDir Dir;
  const std::string Name = Dir.File("printf.txt");
  {
    writer W(Name);
    std::span<char> Room = W.reserve(8);
    W.commit(std::snprintf(Room.data(), Room.size() + 1, "%s", "12345678"));  // exactly the room
    Room = W.reserve(8);
    EXPECT_THROW(W.commit(std::snprintf(Room.data(), Room.size() + 1, "%s", "123456789")), Brimsels::file_error);
    W.write(std::string_view("|"));
    W.close();
  }
  EXPECT_EQ(ReadWholeFile(Name), "12345678|");
}

}  // namespace

namespace {

// A cursor's piece longer than its room goes through the writer: when that
// write fails, the failure is raised from the cursor's call (or kept), the
// cursor and the writer end without a crash, and close gives the failure.
TEST(StreamWriterTest, ACursorsLongWriteThatFailsIsRaisedOrKept) {
  TTempDir Dir;
  const DWORD Want = seam::Raised(seam::TCause::DiskFull);
  const std::string Run(2 * BlockSize + 17, 'r');
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(ModeName(Mode));
    const bool Async = Mode == mode::async;
    {
      writer W(Dir.File("raised.txt"), Mode);
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 100));
      {
        Brimsels::write_cursor C = W.cursor();
        C.write(std::string_view("head"));
        try {
          C.write(Run);
          C.write(Run);  // a failure found only by the wait of the next block
          ADD_FAILURE() << "the failed write went unreported";
        } catch (const Brimsels::file_error& E) {
          EXPECT_EQ(E.code().value(), static_cast<int>(Want));
        }
        EXPECT_THROW(C.write(Run), Brimsels::file_error);  // the writer has failed: the failure again
      }
      EXPECT_THROW(W.close(), Brimsels::file_error);
    }
    std::error_code Ec;
    writer W = writer(Dir.File("kept.txt"), Ec, Mode);
    ASSERT_FALSE(Ec);
    {
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(Async), 1, seam::TCause::DiskFull, 100));
      Brimsels::write_cursor C = W.cursor();
      for (int I = 0; I < 3; ++I) C.write(Run);
      C.write_int(42);
    }
    EXPECT_EQ(W.error().value(), static_cast<int>(Want));
    W.close(Ec);
    EXPECT_EQ(Ec.value(), static_cast<int>(Want));
  }
}

}  // namespace

namespace {

// A writer opened without exceptions that a cursor holds is refused a call
// of its own; the cursor has run past a flush since it began, so the place
// the writer had when it lent itself lies in a block the cursor has left.
// What close() writes of the held block is then still a prefix of the
// bytes given, not bytes of an older block again.
TEST(StreamWriterTest, ARefusalWhileACursorHoldsTheWriterKeepsAPrefix) {
  TTempDir Dir;
  const std::string Name = Dir.File("lent.txt");
  for (const mode Mode : {mode::sync, mode::async}) {
    SCOPED_TRACE(ModeName(Mode));
    std::error_code Ec;
    writer W = writer(Name, Ec, Mode);
    ASSERT_FALSE(Ec);
    std::string Want(100000, 'h');
    W.write(Want);
    {
      Brimsels::write_cursor C = W.cursor();
      for (int32_t I = 0; Want.size() < BlockSize + 70000; ++I) {
        C.write_int(I);
        C.write(',');
        Want += std::to_string(I) + ",";
      }
      W.write(std::string_view("refused"));
      EXPECT_EQ(W.error().value(), 6) << W.error().message();  // ERROR_INVALID_HANDLE
    }
    W.close(Ec);
    EXPECT_EQ(Ec.value(), 6) << Ec.message();
    const std::string Got = ReadWholeFile(Name);
    EXPECT_GE(Got.size(), static_cast<size_t>(BlockSize));
    EXPECT_TRUE(Got.size() <= Want.size() && Want.compare(0, Got.size(), Got) == 0)
        << Got.size() << " bytes, not a prefix of the " << Want.size() << " given";
  }
}

// A failed writer's stores go to scratch room, and stay there: every room it
// hands out, to the writer itself or to a cursor begun after the failure,
// lies within one reservation's bytes and the one behind them (4097), however
// many commits go by.
TEST(StreamWriterTest, AFailedWritersStoresStayInOneReservationsRoom) {
  TTempDir Dir;
  for (const bool ByCursor : {false, true}) {
    SCOPED_TRACE(ByCursor ? "by a cursor" : "by the writer");
    std::error_code Ec;
    writer W = writer(Dir.File("scratch.txt"), Ec, mode::sync);
    ASSERT_FALSE(Ec);
    {
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 100));
      W.write(std::string(BlockSize + 5, 'x'));
    }
    ASSERT_TRUE(W.error());
    const auto Fill = [&](auto& Out) {
      const char* First = Out.reserve(4096).data();
      for (int I = 0; I < 3 * 4096; ++I) {
        const std::span<char> Room = Out.reserve(4096);
        // Checked before the store: a room beyond the scratch room's would
        // overwrite whatever lies behind it.
        if (Room.data() < First || Room.data() + Room.size() + 1 > First + 4097) {
          ADD_FAILURE() << "room " << (Room.data() - First) << " bytes from the first, after " << I << " commits";
          return;
        }
        std::memset(Room.data(), 'y', Room.size() + 1);
        Out.commit(1);
        Out.write(std::string_view("z"));
      }
    };
    if (ByCursor) {
      Brimsels::write_cursor C = W.cursor();
      Fill(C);
    } else {
      Fill(W);
    }
    W.close(Ec);
    EXPECT_TRUE(Ec);
  }
}

}  // namespace
