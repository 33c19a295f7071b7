// The wait habit of a writer: its writes are made at once while its waits
// come at once, or sooner after each write than the write took (a copy's next
// block is one memcpy away); three more late waits than soon ones end it.
// The times of the writes are given here, so that no case hangs on how fast
// this machine writes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <Brimsels/platform/linux/MonotonicClock.h>
#include <Brimsels/platform/linux/WaitHabit.h>

using namespace Brimsels;
using namespace Brimsels::Win32;

namespace {

constexpr HANDLE kHandle = 4000;  // within the habit's table, and no descriptor of this test

// A write made at once that took TookNs and ended now, then its wait after
// SleepUs.
void WriteThenWait(int64_t TookNs, useconds_t SleepUs) {
  NoteMadeAtOnce(kHandle, true, MonotonicNs() - TookNs);
  if (SleepUs > 0) usleep(SleepUs);
  NoteWait(kHandle);
}

TEST(WaitHabit, AWriterKeepsItsWritesAtOnceWhileItsWaitsComeSoonerThanItsWrites) {
  constexpr int64_t kSlowWrite = 1'000'000'000;  // a second: every wait below comes sooner
  constexpr int64_t kQuickWrite = 1000;          // a microsecond: a wait 5 ms later is late
  const struct {
    const char* Step;
    std::vector<std::pair<int64_t, useconds_t>> Writes;  // took, then the wait after
    bool StillAtOnce;
  } Cases[] = {
      {"waits at once", {{kQuickWrite, 0}, {kQuickWrite, 0}, {kQuickWrite, 0}, {kQuickWrite, 0}}, true},
      {"waits later, sooner than the writes took", {{kSlowWrite, 5000}, {kSlowWrite, 5000}, {kSlowWrite, 5000}, {kSlowWrite, 5000}}, true},
      {"two late waits", {{kQuickWrite, 5000}, {kQuickWrite, 5000}}, true},
      {"three late waits", {{kQuickWrite, 5000}, {kQuickWrite, 5000}, {kQuickWrite, 5000}}, false},
      {"late waits, each but the last made up for",
       {{kQuickWrite, 5000}, {kQuickWrite, 0}, {kQuickWrite, 5000}, {kSlowWrite, 5000}, {kQuickWrite, 5000},
        {kQuickWrite, 5000}},
       true},
      {"late waits outnumbering soon ones by three",
       {{kQuickWrite, 5000}, {kQuickWrite, 0}, {kQuickWrite, 5000}, {kQuickWrite, 5000}, {kQuickWrite, 5000}},
       false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Step);
    ForgetWaitHabit(kHandle);
    for (const auto& [Took, Sleep] : C.Writes) {
      ASSERT_TRUE(WaitsAtOnce(kHandle));
      WriteThenWait(Took, Sleep);
    }
    EXPECT_EQ(WaitsAtOnce(kHandle), C.StillAtOnce);
  }
  // A read made at once ends the habit at once, whatever its writes did.
  ForgetWaitHabit(kHandle);
  NoteMadeAtOnce(kHandle, false, MonotonicNs());
  EXPECT_FALSE(WaitsAtOnce(kHandle));
  ForgetWaitHabit(kHandle);
  EXPECT_TRUE(WaitsAtOnce(kHandle));
}

}  // namespace
