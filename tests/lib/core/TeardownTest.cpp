// Done after failures: the first failure reaches the caller, everything is
// released, and no block that a medium may still use is released.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <Brimsels/core/Brimsel.h>
#include "support/BufferRig.h"
#include "support/Raised.h"
#include "support/TestAllocator.h"

#include "EngineTestUtil.h"

using namespace Brimsels;

namespace {

// With 4096-byte pages a block is 8192 bytes, so Store(Bytes(S)) fills one exactly.
constexpr int32_t Pages = 2;
constexpr int32_t S = Pages * PageSize;

TEST(WriterTeardownTest, DoneRaisesTheFirstFailureAndReleasesWhatIsFree) {
  struct TCase {
    const char* Name;
    TMedia Media;
    int32_t Call;  // 1: the first block, 2: the final one
    TFault Fault;
    const char* Raised;
    int32_t Held;  // blocks the medium keeps
  };
  // The message of a short transfer names the size asked for, here the 3 bytes of "abc". The
  // callback cases fault only call 2, because a callback does its transfer inside Flush and a
  // fault at call 1 would be thrown there, before Done. A worker's fault at call 1 stays unseen
  // until its wait, which the final flush in Done makes.
  const TCase Cases[] = {
      {"callback fails the final block", TMedia::Callback, 2, TFault::Throw, "EMediumFault: medium fault at call 2", 0},
      {"callback shortens the final block", TMedia::Callback, 2, TFault::Short, "EBrimsel: Cannot write 3 bytes", 0},
      {"worker fails the block before, in the final flush", TMedia::Worker, 1, TFault::Throw,
       "EMediumFault: medium fault at call 1", 0},
      {"worker fails the final block, in its completion", TMedia::Worker, 2, TFault::Throw,
       "EMediumFault: medium fault at call 2", 0},
      {"worker shortens the final block", TMedia::Worker, 2, TFault::Short, "EBrimsel: Cannot write 3 bytes", 0},
      {"worker's medium keeps the block before", TMedia::Worker, 1, TFault::Stuck,
       "EMediumFault: medium fault at call 1", 1},
      {"worker's medium keeps the final block", TMedia::Worker, 2, TFault::Stuck,
       "EMediumFault: medium fault at call 2", 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestAllocator Allocator;  // first: outlives the blocks the medium holds
    {
      TBufferRig Rig(C.Media);
      Rig.PrepareWriter(Pages);
      Rig.Medium.FailNth(C.Call, C.Fault);
      Rig.Store(Bytes(S));
      // Must not throw in any case: with a worker it only starts the write, even when call 1 is
      // set to fail.
      Rig.Buffer.Flush();
      Rig.Store("abc");
      EXPECT_EQ(Raised([&] { Rig.Buffer.Done(); }), C.Raised);
      EXPECT_EQ(Rig.Buffer.Block.Origin, nullptr);
      // Counted while the rig still exists, so Done itself must have released the rest. A Stuck
      // fault leaves one block live, the one in Medium.Held.
      EXPECT_EQ(Allocator.Live(), C.Held);
      EXPECT_EQ(static_cast<int32_t>(Rig.Medium.Held.size()), C.Held);
    }
    // The held block goes with the rig's medium.
    EXPECT_EQ(Allocator.Live(), 0);
  }
}

TEST(WriterTeardownTest, DoneAfterAFailedWaitNeitherCrashesNorHangs) {
  TTestAllocator Allocator;
  TBufferRig Rig(TMedia::Worker);
  Rig.PrepareWriter(Pages);
  Rig.Medium.FailNth(1, TFault::Throw);
  Rig.Store(Bytes(S));
  Rig.Buffer.Flush();
  Rig.Store(Bytes(S));
  // The second flush has to wait for the first write, and so meets its failure.
  EXPECT_THROW(Rig.Buffer.Flush(), EMediumFault);
  EXPECT_EQ(Rig.Worker->Pending, S);  // a failed wait stays pending
  // The request is still pending, so Done waits again and raises the failure a second time, yet
  // both blocks are released.
  EXPECT_THROW(Rig.Buffer.Done(), EMediumFault);
  EXPECT_EQ(Allocator.Live(), 0);
}

TEST(WriterTeardownTest, DoneLeavesAWorkerItDoesNotOwnAlone) {
  TTestAllocator Allocator;
  TMemoryMedium Medium;
  TMediumBuffer Buffer;
  Buffer.Medium = &Medium;
  auto Worker = std::make_unique<TMemoryWorker>(&Buffer, Medium, 0, Pages);
  Buffer.PrepareWriter(Pages, TMediumBuffer::MediumCallback, Worker.get());
  const std::string Block = Bytes(S);
  // Done by hand what Rig.Store does elsewhere: the cursor moves past the bytes and Remaining
  // drops to 0 for a full block.
  std::memcpy(Buffer.Cursor, Block.data(), S);
  Buffer.Cursor += S;
  Buffer.Remaining = 0;
  Buffer.Flush();
  Buffer.Done();  // the final flush is empty
  EXPECT_EQ(Buffer.Worker, Worker.get());
  EXPECT_EQ(Worker->Pending, S);  // its write is still in flight
  // The single call is the start from Flush; Done has added no wait.
  EXPECT_EQ(Worker->Calls.size(), 1u);
  EXPECT_EQ(Allocator.Live(), 1);  // the worker's block only
  // The bytes reach the medium only through this wait, so the worker's block had to survive Done.
  EXPECT_EQ(Worker->Wait(), S);
  EXPECT_EQ(Medium.Written, Block);
}

TEST(ReaderTeardownTest, DoneRaisesAFailedReadAhead) {
  for (TFault Fault : {TFault::Throw, TFault::Stuck}) {
    const int32_t Held = Fault == TFault::Stuck ? 1 : 0;
    SCOPED_TRACE(Held ? "the medium keeps the block" : "the medium fails");
    TTestAllocator Allocator;
    {
      TBufferRig Rig(TMedia::Worker);
      Rig.PrepareReader(Pages, Bytes(3 * S));
      // Prepare has used call 1. The medium is asked for the second block only when the read-ahead
      // is completed, so a fault set now still meets it inside Done.
      Rig.Medium.FailNth(2, Fault);
      EXPECT_THROW(Rig.Buffer.Done(), EMediumFault);
      EXPECT_EQ(Allocator.Live(), Held);
    }
    EXPECT_EQ(Allocator.Live(), 0);
  }
}

TEST(ReaderTeardownTest, AFailedFirstReadLeavesNothingBehind) {
  for (TMedia Media : {TMedia::Callback, TMedia::Worker}) {
    SCOPED_TRACE(Media == TMedia::Worker ? "worker" : "callback");
    TTestAllocator Allocator;
    TBufferRig Rig(Media);
    // Set before Prepare, which makes the first read itself.
    Rig.Medium.FailNth(1, TFault::Throw);
    EXPECT_THROW(Rig.PrepareReader(Pages, Bytes(S)), EMediumFault);
    // The rig is still alive here, so the failed Prepare has released the blocks, not a
    // destructor.
    EXPECT_EQ(Allocator.Live(), 0);
  }
}

}  // namespace
