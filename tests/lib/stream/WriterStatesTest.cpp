// The face's writer out of its ordinary state: without a file, closed, held
// by a cursor, or failed. Each refuses or drops what it is given as its rules
// say, without a crash, and keeps the first failure; and a cursor's long
// pieces, which go through the writer, reach the file whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <system_error>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/core/PageBlock.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"
#include "support/TestAllocator.h"

using namespace Brimsels;

namespace {

using Brimsels::mode;
using Brimsels::writer;

constexpr int kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

// Every way to write, each given a piece longer than the room (so that it
// reaches the writer's slow path) and a short one.
template <class TOut>
void WriteEveryWay(TOut& Out) {
  const std::string Long(5000, 'L');
  Out.write(std::string_view(Long));
  Out.write('c');
  Out.write_line("line");
  Out.write_int(-1234567);
  Out.write_float(2.5);
  const std::span<char> Room = Out.reserve(4096);
  Room[0] = 'r';
  Out.commit(1);
}

// A cursor's reservations past the limit and past its room, a float longer
// than the room, a commit of more than was reserved, then every way to write.
void CursorEveryWay(Brimsels::write_cursor& C) {
  C.reserve(5000);
  C.write_float(1e308, std::chars_format::fixed, 4000);
  C.reserve(4);
  C.commit(8);
  WriteEveryWay(C);
}

// A writer with no file (made empty, or left behind by a move) and a closed
// one refuse every call: raised with exceptions; without, the refusal is
// kept and what follows goes nowhere, and close reports nothing new.
TEST(StreamWriterStatesTest, AWriterWithoutAnOpenFileRefusesEveryCall) {
  TTempDir Dir;
  const std::string Name = Dir.File("closed.txt");
  {
    writer Empty;
    EXPECT_FALSE(Empty.is_open());
    try {
      Empty.write(std::string_view("x"));
      ADD_FAILURE() << "a writer without a file took a write";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code().value(), kInvalidHandle) << E.what();
      EXPECT_EQ(E.operation(), "write");
    }
    EXPECT_THROW(Empty.reserve(8), Brimsels::file_error);
    EXPECT_THROW(Empty.write_int(1), Brimsels::file_error);
    {
      Brimsels::write_cursor C = Empty.cursor();
      EXPECT_THROW(C.write(std::string(5000, 'x')), Brimsels::file_error);
    }
    writer Source(Name);
    Source.write(std::string_view("kept"));
    writer Target = std::move(Source);
    EXPECT_THROW(Source.write(std::string(5000, 'x')), Brimsels::file_error);  // NOLINT: moved from on purpose
    Target.close();
    EXPECT_THROW(Target.write(std::string(5000, 'x')), Brimsels::file_error);
  }
  EXPECT_EQ(ReadWholeFile(Name), "kept");

  // Without exceptions: a writer whose open failed, and one closed already.
  std::error_code Ec;
  writer Failed = writer(Dir.File("no/such/folder/x.txt"), Ec);
  ASSERT_TRUE(Ec);
  WriteEveryWay(Failed);
  {
    Brimsels::write_cursor C = Failed.cursor();
    WriteEveryWay(C);
  }
  EXPECT_EQ(Failed.error().value(), kInvalidHandle) << Failed.error().message();
  Failed.close(Ec);
  EXPECT_FALSE(Ec) << Ec.message();

  writer Closed = writer(Name, Ec);
  ASSERT_FALSE(Ec);
  Closed.write(std::string_view("whole"));
  Closed.close(Ec);
  ASSERT_FALSE(Ec);
  WriteEveryWay(Closed);
  EXPECT_EQ(Closed.error().value(), kInvalidHandle) << Closed.error().message();
  EXPECT_EQ(ReadWholeFile(Name), "whole");
}

// The writer a move has left behind has no file. Every way to write on it,
// the shortest pieces too, is refused (raised with exceptions; without, kept
// as invalid_handle, and its close reports nothing new), and none of it lands
// in the block of the writer it was moved into, whose file holds exactly that
// writer's own bytes; so too when the move is an assignment over a writer
// that had a file of its own, which is finished whole. The left writer is
// tried between two writes of the new one, so that a store at the place the
// move handed over would overwrite bytes already taken.
TEST(StreamWriterStatesTest, AWriterMovedFromWritesNothingIntoTheOneItWentTo) {
  const std::function<void(writer&)> Ways[] = {
      [](writer& W) { W.write(std::string_view("abc")); },
      [](writer& W) { W.write('c'); },
      [](writer& W) { W.write_line("ln"); },
      [](writer& W) { W.write_int(-42); },
      [](writer& W) { W.write_float(2.5); },
      [](writer& W) {
        const std::span<char> Room = W.reserve(8);
        std::memcpy(Room.data(), "rsv", 3);
        W.commit(3);
      },
      [](writer& W) {
        Brimsels::write_cursor C = W.cursor();
        C.write(std::string_view("cur"));
      },
  };
  TTempDir Dir;
  const std::string Name = Dir.File("moved.txt");
  const std::string Other = Dir.File("other.txt");
  for (const bool Keep : {false, true}) {
    for (const bool Assign : {false, true}) {
      SCOPED_TRACE(std::string(Keep ? "kept" : "raised") + (Assign ? ", assigned" : ", constructed"));
      std::error_code Ec;
      writer A = Keep ? writer(Name, Ec) : writer(Name);
      ASSERT_FALSE(Ec);
      A.write(std::string_view("before|"));
      writer Old = Keep ? writer(Other, Ec) : writer(Other);
      ASSERT_FALSE(Ec);
      Old.write(std::string_view("its own"));
      writer B = Assign ? std::move(Old) : std::move(A);
      if (Assign) B = std::move(A);
      EXPECT_FALSE(A.is_open());  // NOLINT: moved from on purpose
      EXPECT_TRUE(B.is_open());
      for (const auto& Way : Ways) {
        B.write('<');
        try {
          Way(A);
          if (!Keep) ADD_FAILURE() << "the writer moved from took a write";
        } catch (const Brimsels::file_error& E) {
          EXPECT_FALSE(Keep) << E.what();
          EXPECT_EQ(E.code().value(), kInvalidHandle) << E.what();
        }
        B.write_line(">");
      }
      if (Keep) {
        EXPECT_EQ(A.error().value(), kInvalidHandle) << A.error().message();
      }
      A.close(Ec);
      EXPECT_FALSE(Ec) << Ec.message();
      B.close(Ec);
      EXPECT_FALSE(Ec) << Ec.message();
      EXPECT_EQ(ReadWholeFile(Name), "before|<>\n<>\n<>\n<>\n<>\n<>\n<>\n");
      if (Assign) {
        EXPECT_EQ(ReadWholeFile(Other), "its own");
      }
    }
  }
}

// A writer held by a cursor cannot be closed until the cursor ends; then it
// closes with every byte the cursor stored.
TEST(StreamWriterStatesTest, CloseWhileACursorHoldsTheWriterIsRefused) {
  TTempDir Dir;
  const std::string Name = Dir.File("held.txt");
  {
    writer W(Name);
    {
      Brimsels::write_cursor C = W.cursor();
      C.write(std::string_view("by the cursor"));
      try {
        W.close();
        ADD_FAILURE() << "a held writer was closed";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), kInvalidHandle) << E.what();
        EXPECT_EQ(E.operation(), "close");
      }
      std::error_code Ec;
      W.close(Ec);
      EXPECT_EQ(Ec.value(), kInvalidHandle) << Ec.message();
      C.write('.');
      // A second cursor does not hold the writer: its first store is refused.
      Brimsels::write_cursor Second = W.cursor();
      try {
        Second.write('!');
        ADD_FAILURE() << "a second cursor took a store";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), kInvalidHandle) << E.what();
        EXPECT_EQ(std::string(E.what()), "cannot write \"" + Name + "\": another write_cursor holds the writer");
      }
      C.write('.');
    }
    EXPECT_TRUE(W.is_open());
    W.close();
  }
  EXPECT_EQ(ReadWholeFile(Name), "by the cursor..");

  // Without exceptions the second cursor's store is the writer's failure.
  std::error_code Ec;
  writer W = writer(Name, Ec);
  ASSERT_FALSE(Ec);
  {
    Brimsels::write_cursor C = W.cursor();
    Brimsels::write_cursor Second = W.cursor();
    Second.write(std::string_view("lost"));
    C.write(std::string_view("held"));
  }
  EXPECT_EQ(W.error().value(), kInvalidHandle) << W.error().message();
  W.close(Ec);
  EXPECT_EQ(Ec.value(), kInvalidHandle) << Ec.message();
}

// A commit that fills the block flushes it; when that write fails, the
// failure comes out of the commit's call (write_int here), or is kept, and
// every later call raises it again or goes to scratch room.
TEST(StreamWriterStatesTest, AFailedFlushOfACommitIsRaisedOrKept) {
  TTempDir Dir;
  const int Want = static_cast<int>(seam::Raised(seam::TCause::DiskFull));
  for (const bool Keep : {false, true}) {
    SCOPED_TRACE(Keep ? "kept" : "raised");
    std::error_code Ec;
    writer W = Keep ? writer(Dir.File("commit.txt"), Ec, mode::sync) : writer(Dir.File("commit.txt"), mode::sync);
    ASSERT_FALSE(Ec);
    sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 100));
    int Raised = 0;
    for (int32_t N = 0; N < BlockSize; ++N) {  // some 3 blocks of text
      try {
        W.write_int(N % 1000);
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), Want) << E.what();
        if (++Raised == 3) break;
      }
    }
    if (Keep) {
      EXPECT_EQ(Raised, 0);
      EXPECT_EQ(W.error().value(), Want) << W.error().message();
    } else {
      EXPECT_GT(Raised, 1) << "the failure is not raised again";
    }
    W.close(Ec);
    EXPECT_EQ(Ec.value(), Want) << Ec.message();
  }
}

// A writer whose block cannot be had is not opened: the failure is the
// system's lack of memory, raised as file_error or given as the code.
TEST(StreamWriterStatesTest, AnOpenWithoutMemoryForTheBlockFails) {
  TTempDir Dir;
  const std::string Name = Dir.File("nomemory.txt");
  {
    TTestAllocator Allocator;
    Allocator.FailNth = 1;
    try {
      writer W(Name);
      ADD_FAILURE() << "opened without a block";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code(), std::errc::not_enough_memory) << E.what();
      EXPECT_EQ(E.operation(), "open for writing");
    }
  }
  TTestAllocator Allocator;
  Allocator.FailNth = 1;
  std::error_code Ec;
  writer W = writer(Name, Ec);
  EXPECT_EQ(Ec.value(), 8) << Ec.message();  // ERROR_NOT_ENOUGH_MEMORY
  EXPECT_FALSE(W.is_open());
  EXPECT_EQ(Allocator.Live(), 0);
}

// A cursor's pieces longer than its room go through the writer, and the
// cursor goes on behind them: runs of 4096 bytes and more, one over a block,
// mixed with short stores, all reach the file in order.
TEST(StreamWriterStatesTest, ACursorsLongPiecesReachTheFileInOrder) {
  TTempDir Dir;
  const std::string Name = Dir.File("long.txt");
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    std::string Want;
    {
      writer W(Name, Mode);
      Brimsels::write_cursor C = W.cursor();
      const size_t Sizes[] = {4096, 4097, 9000, BlockSize + 3, 4095, 70000};
      for (int Round = 0; Round < 3; ++Round) {
        for (const size_t Size : Sizes) {
          const std::string Run(Size, static_cast<char>('a' + Want.size() % 26));
          C.write(std::string_view(Run));
          C.write_int(static_cast<int32_t>(Size));
          Want += Run + std::to_string(Size);
        }
      }
    }
    ASSERT_EQ(ReadWholeFile(Name).size(), Want.size());
    EXPECT_TRUE(ReadWholeFile(Name) == Want) << "the bytes differ";
  }
}

// After a failure the writer's first failure is the one it keeps and gives:
// a refusal that follows (an over-long reservation, a commit beyond the
// reservation) does not replace it. With exceptions, each later call that
// reaches the writer raises the same failure again.
TEST(StreamWriterStatesTest, AFailedWriterKeepsItsFirstFailure) {
  TTempDir Dir;
  const int Want = static_cast<int>(seam::Raised(seam::TCause::DiskFull));
  {
    std::error_code Ec;
    writer W = writer(Dir.File("kept.txt"), Ec, mode::sync);
    ASSERT_FALSE(Ec);
    {
      sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 100));
      W.write(std::string(BlockSize + 5, 'x'));
    }
    ASSERT_EQ(W.error().value(), Want) << W.error().message();
    W.reserve(5000);
    W.reserve(4);
    W.commit(8);
    {
      Brimsels::write_cursor C = W.cursor();
      CursorEveryWay(C);
    }
    EXPECT_EQ(W.error().value(), Want) << W.error().message();
    W.sync_and_close(Ec);
    EXPECT_EQ(Ec.value(), Want) << Ec.message();
  }
  {
    // A writer refused while a cursor holds it: the cursor's later calls go
    // to scratch room, and the file keeps what the writer had taken.
    std::error_code Ec;
    const std::string Name = Dir.File("held.txt");
    writer W = writer(Name, Ec);
    ASSERT_FALSE(Ec);
    W.write(std::string_view("kept"));
    {
      Brimsels::write_cursor C = W.cursor();
      CursorEveryWay(C);
    }
    EXPECT_EQ(W.error(), std::errc::invalid_argument) << W.error().message();
    W.close(Ec);
    EXPECT_EQ(Ec, std::errc::invalid_argument) << Ec.message();
    EXPECT_EQ(ReadWholeFile(Name), "kept");
  }
  writer W(Dir.File("raised.txt"), mode::sync);
  {
    sys::ScopedFault Fault(seam::Fail(seam::WriteCall(false), 1, seam::TCause::DiskFull, 100));
    EXPECT_THROW(W.write(std::string(BlockSize + 5, 'x')), Brimsels::file_error);
  }
  const std::function<void()> Calls[] = {
      [&] { W.write('y'); },
      [&] { W.write(std::string(5000, 'y')); },
      [&] { W.reserve(8); },
      [&] { W.write_int(7); },
  };
  for (const auto& Call : Calls) {
    try {
      Call();
      ADD_FAILURE() << "a failed writer took more";
    } catch (const Brimsels::file_error& E) {
      EXPECT_EQ(E.code().value(), Want) << E.what();
      EXPECT_EQ(E.operation(), "write");  // the failure's own operation, not the later call's
    }
  }
  try {
    W.close();
    ADD_FAILURE() << "close after a failure succeeded";
  } catch (const Brimsels::file_error& E) {
    EXPECT_EQ(E.code().value(), Want) << E.what();
  }
}

}  // namespace
