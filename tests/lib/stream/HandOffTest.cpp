// Objects handed from thread to thread, each use ordered by the caller: a
// writer, a cursor, a lines() range and a chunks() range give every byte on
// each back end and in both modes, whether the thread of the last use has
// ended (joined) or lives on, idle, while another one goes on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <Brimsels/stream/Stream.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

enum class THandOff {
  Joined,  // every use on a new thread, which has ended before the next use
  Alive,   // two threads taking turns under a mutex, both alive throughout
};

struct THandOffCase {
  THandOff HandOff;
  mode Mode;
};

const THandOffCase kCases[] = {
    {THandOff::Joined, mode::async},
    {THandOff::Joined, mode::sync},
    {THandOff::Alive, mode::async},
    {THandOff::Alive, mode::sync},
};

std::string CaseName(const THandOffCase& C) {
  return std::string(C.HandOff == THandOff::Joined ? "joined" : "alive") + (C.Mode == mode::async ? " async" : " sync");
}

// Runs Step(0) .. Step(Steps - 1) in order, each on another thread than the
// one before; a step that raises fails the test.
void OnThreadsInTurn(THandOff HandOff, int Steps, const std::function<void(int)>& Body) {
  const auto Step = [&](int I) {
    try {
      Body(I);
    } catch (const std::exception& E) {
      ADD_FAILURE() << "step " << I << ": " << E.what();
    }
  };
  if (HandOff == THandOff::Joined) {
    for (int I = 0; I < Steps; ++I) std::thread(Step, I).join();
    return;
  }
  std::mutex Lock;
  std::condition_variable Turned;
  int Next = 0;
  const auto Taker = [&](int Parity) {
    std::unique_lock<std::mutex> Hold(Lock);
    for (;;) {
      Turned.wait(Hold, [&] { return Next >= Steps || Next % 2 == Parity; });
      if (Next >= Steps) return;
      Step(Next);
      ++Next;
      Turned.notify_all();
    }
  };
  std::thread Even(Taker, 0), Odd(Taker, 1);
  Even.join();
  Odd.join();
}

// Numbered lines of about 2.9 MB: many blocks, and lines across their edges.
std::string NumberedLines(int First, int Count) {
  std::string Text;
  for (int I = First; I < First + Count; ++I) Text += "line " + std::to_string(I) + "\n";
  return Text;
}

constexpr int kSteps = 12;
constexpr int kLinesPerStep = 25000;

class HandOffTest : public TIoBackendTest {
 protected:
  TTempDir Dir;
};

// A writer's write() and a write_cursor made on one thread and used on the
// next, then the close on a thread of its own.
TEST_P(HandOffTest, AWriterAndItsCursorGiveEveryByte) {
  for (const THandOffCase& C : kCases) {
    SCOPED_TRACE(CaseName(C));
    const std::string Name = Dir.File("w");
    std::string Expected;
    for (int I = 0; I < kSteps; ++I) Expected += NumberedLines(I * kLinesPerStep, kLinesPerStep);
    writer W(Name, C.Mode);
    OnThreadsInTurn(C.HandOff, kSteps, [&](int I) {
      const std::string Piece = NumberedLines(I * kLinesPerStep, kLinesPerStep);
      if (I % 3 != 2) {
        W.write(Piece);
        return;
      }
      write_cursor Cursor(W);
      for (size_t At = 0; At < Piece.size(); At += 7) Cursor.write(std::string_view(Piece).substr(At, 7));
    });
    std::error_code Ec;
    std::thread([&] { W.close(Ec); }).join();
    EXPECT_FALSE(Ec) << Ec.message();
    EXPECT_TRUE(ReadWholeFile(Name) == Expected) << ReadWholeFile(Name).size() << " of " << Expected.size();
  }
}

// A cursor made on one thread stores on the next: the cursor lives across
// the hand-off, and the flushes it makes start requests that the thread after
// completes.
TEST_P(HandOffTest, ACursorCarriedAcrossThreadsGivesEveryByte) {
  for (const THandOffCase& C : kCases) {
    SCOPED_TRACE(CaseName(C));
    const std::string Name = Dir.File("c");
    std::string Expected;
    {
      writer W(Name, C.Mode);
      write_cursor Cursor(W);
      OnThreadsInTurn(C.HandOff, kSteps, [&](int I) {
        for (int L = I * kLinesPerStep; L < (I + 1) * kLinesPerStep; ++L) {
          Cursor.write("line ");
          Cursor.write_int(L);
          Cursor.write('\n');
        }
      });
    }
    for (int I = 0; I < kSteps; ++I) Expected += NumberedLines(I * kLinesPerStep, kLinesPerStep);
    EXPECT_TRUE(ReadWholeFile(Name) == Expected) << ReadWholeFile(Name).size() << " of " << Expected.size();
  }
}

// A lines() range opened on one thread and walked a few thousand lines at a
// time on the others; a chunks() range the same, a block at a time.
TEST_P(HandOffTest, RangesWalkedOnOtherThreadsGiveEveryLineAndByte) {
  const std::string Name = Dir.File("r");
  const std::string Text = NumberedLines(0, kSteps * kLinesPerStep);
  WriteWholeFile(Name, Text);
  for (const THandOffCase& C : kCases) {
    SCOPED_TRACE(CaseName(C));
    {
      line_range Range = lines(reader(Name, C.Mode), line_end::lf);
      auto It = Range.begin();
      int Seen = 0;
      bool Right = true;
      OnThreadsInTurn(C.HandOff, kSteps + 1, [&](int) {
        for (int N = 0; N < kLinesPerStep && It != Range.end(); ++N, ++It, ++Seen)
          Right = Right && *It == "line " + std::to_string(Seen);
      });
      EXPECT_TRUE(It == Range.end());
      EXPECT_TRUE(Right);
      EXPECT_EQ(Seen, kSteps * kLinesPerStep);
    }
    {
      chunk_range Range = chunks(reader(Name, C.Mode));
      auto It = Range.begin();
      std::string Got;
      OnThreadsInTurn(C.HandOff, 64, [&](int) {
        if (It == Range.end()) return;
        Got.append(reinterpret_cast<const char*>((*It).data()), (*It).size());
        ++It;
      });
      EXPECT_TRUE(It == Range.end());
      EXPECT_TRUE(Got == Text) << Got.size() << " of " << Text.size();
    }
  }
}

BRIMSELS_ON_EVERY_BACKEND(HandOffTest);

}  // namespace
