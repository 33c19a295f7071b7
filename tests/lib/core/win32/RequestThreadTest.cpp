// A request belongs to the thread that started it: Windows cancels a thread's
// requests when the thread ends. A worker handed to another thread whose
// starting thread has ended sees its wait answer ERROR_OPERATION_ABORTED; the
// block is still the worker's, so the wait starts what is left of the request
// again from its own thread and gives its real outcome. A cancellation seen by
// the thread that started the request is reported, never passed off as done.
// One whose thread lives on completes normally on any thread. (On Linux a
// request belongs to its record and is completed by whichever thread waits.)
// The request is a read on a named pipe, in flight until the test feeds it,
// which wine cancels at its thread's end as Windows does; the write is a
// file's, whose cancellation the seam plays.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/Raised.h"
#include "support/TempDir.h"

#include "PipeEnds.h"

using namespace Brimsels;

namespace {

TEST(RequestThread, RequestOfAThreadThatEndedIsStartedAgainByTheWaitElsewhere) {
  TPipeEnds Pipe("thread-ended");
  ASSERT_TRUE(Pipe.Ready());
  TBrimsel Owner;
  Owner.Kind = bkReader;
  TWinFileBufferFThread W(&Owner, Pipe.Client, 0, 0);
  std::thread([&] { W.Run(); }).join();
  Pipe.Feed();
  int32_t Count = -1;
  const TRaised Raised = Catch([&] { Count = W.Wait(); });
  EXPECT_FALSE(Raised.Any()) << Raised;
  EXPECT_EQ(Count, 5);
  EXPECT_EQ(std::memcmp(W.Block.Data, "hello", 5), 0);
  EXPECT_TRUE(HasOverlappedIoCompleted(&W.Overlapped));
}

// A file's write cancelled (as at the end of its thread, played by the seam,
// which answers the wait ERROR_OPERATION_ABORTED once the write has run): a
// wait on another thread writes the block again at its place, and the file
// holds it once; on the thread that started it, the cancellation is raised.
TEST(RequestThread, CancelledWriteIsStartedAgainOnlyByAnotherThread) {
  TTempDir Dir;
  for (const bool Elsewhere : {true, false}) {
    SCOPED_TRACE(Elsewhere ? "waited on another thread" : "waited on its own thread");
    const std::string Name = Dir.File(Elsewhere ? "elsewhere" : "own");
    const HANDLE H = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    TBrimsel Owner;
    Owner.Kind = bkWriter;
    {
      TWinFileBufferFThread W(&Owner, H, 0, 0);
      std::memset(W.Block.Data, 'w', 8192);
      W.Block.Used = 8192;
      sys::ArmFault({sys::Op::GetOverlappedResult, 1, ERROR_OPERATION_ABORTED});
      if (Elsewhere) {
        std::thread([&] { W.Run(); }).join();
      } else {
        W.Run();
      }
      int32_t Count = -1;
      const TRaised Raised = Catch([&] { Count = W.Wait(); });
      sys::ClearFaults();
      if (Elsewhere) {
        EXPECT_FALSE(Raised.Any()) << Raised;
        EXPECT_EQ(Count, 8192);
      } else {
        EXPECT_EQ(Raised.Class, "EOSError") << Raised;
        EXPECT_EQ(Raised.Code, static_cast<DWORD>(ERROR_OPERATION_ABORTED)) << Raised;
        W.Pending = 0;  // reported and over: nothing left for the destructor
      }
    }
    CloseHandle(H);
    EXPECT_EQ(ReadWholeFile(Name), std::string(8192, 'w'));
  }
}

TEST(RequestThread, RequestWhoseThreadLivesOnCompletesOnAnotherThread) {
  TPipeEnds Pipe("thread-lives");
  ASSERT_TRUE(Pipe.Ready());
  TBrimsel Owner;
  Owner.Kind = bkReader;
  TWinFileBufferFThread W(&Owner, Pipe.Client, 0, 0);
  std::atomic<bool> Started{false}, Waited{false};
  std::thread Starter([&] {
    W.Run();
    Started = true;
    while (!Waited) std::this_thread::yield();
  });
  while (!Started) std::this_thread::yield();
  Pipe.Feed();
  int32_t Count = -1;
  const TRaised Raised = Catch([&] { Count = W.Wait(); });
  Waited = true;
  Starter.join();
  EXPECT_FALSE(Raised.Any()) << Raised;
  EXPECT_EQ(Count, 5);
  EXPECT_EQ(std::memcmp(W.Block.Data, "hello", 5), 0);
}

}  // namespace
