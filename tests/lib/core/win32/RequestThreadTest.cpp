// A request belongs to the thread that started it: Windows cancels a thread's
// requests when the thread ends. A worker's request started on a thread that
// has ended fails its wait on another thread, and the wait reports it, never
// passing the aborted request off as done; one whose thread lives on until
// the wait completes normally on any thread. (On Linux a thread's requests are
// finished at its exit and land.) The request is a read on a named pipe, in
// flight until the test feeds it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include "support/Raised.h"

#include "PipeEnds.h"

using namespace Brimsels;

namespace {

TEST(RequestThread, RequestOfAThreadThatEndedFailsItsWaitElsewhere) {
  TPipeEnds Pipe("thread-ended");
  ASSERT_TRUE(Pipe.Ready());
  TBrimsel Owner;
  Owner.Kind = bkReader;
  TWinFileBufferFThread W(&Owner, Pipe.Client, 0, 0);
  std::thread([&] { W.Run(); }).join();
  Pipe.Feed();
  const TRaised Raised = Catch([&] { W.Complete(); });
  EXPECT_EQ(Raised.Class, "EOSError") << Raised;
  EXPECT_EQ(Raised.Code, static_cast<DWORD>(ERROR_OPERATION_ABORTED)) << Raised;
  EXPECT_TRUE(HasOverlappedIoCompleted(&W.Overlapped));
  W.Pending = 0;  // reported and over: nothing left for the destructor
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
