// The wait habit of a writer: its writes are made at once while its waits
// come at once, or sooner after each write than the write took (a copy's next
// block is one memcpy away); eight more late waits than soon ones end it.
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
constexpr int64_t kSlowWrite = 1'000'000'000;  // a second: every wait below comes sooner
constexpr int64_t kQuickWrite = 1000;          // a microsecond: a wait 5 ms later is late
using TWrites = std::vector<std::pair<int64_t, useconds_t>>;  // each write's time, then the wait after it

TWrites Late(int N) { return TWrites(static_cast<size_t>(N), {kQuickWrite, 5000}); }

// N more late waits than soon ones, each soon one (at once, or sooner than
// its slow write) after a late one.
TWrites Mixed(int N, bool SlowToo) {
  TWrites W;
  for (int I = 0; I < 3; ++I) {
    W.push_back({kQuickWrite, 5000});
    W.push_back(SlowToo && I == 1 ? std::pair<int64_t, useconds_t>{kSlowWrite, 5000} : std::pair<int64_t, useconds_t>{kQuickWrite, 0});
  }
  const TWrites Rest = Late(N);
  W.insert(W.end(), Rest.begin(), Rest.end());
  return W;
}

void WriteThenWait(int64_t TookNs, useconds_t SleepUs) {
  NoteMadeAtOnce(kHandle, true, MonotonicNs() - TookNs);
  if (SleepUs > 0) usleep(SleepUs);
  NoteWait(kHandle);
}

TEST(WaitHabit, AWriterKeepsItsWritesAtOnceWhileItsWaitsComeSoonerThanItsWrites) {
  const struct {
    const char* Step;
    TWrites Writes;
    bool StillAtOnce;
  } Cases[] = {
      {"waits at once", {{kQuickWrite, 0}, {kQuickWrite, 0}, {kQuickWrite, 0}, {kQuickWrite, 0}}, true},
      {"waits later, sooner than the writes took", {{kSlowWrite, 5000}, {kSlowWrite, 5000}, {kSlowWrite, 5000}, {kSlowWrite, 5000}}, true},
      {"seven late waits", Late(7), true},
      {"eight late waits", Late(8), false},
      {"late waits, each but seven made up for", Mixed(7, true), true},
      {"late waits outnumbering soon ones by eight", Mixed(8, false), false},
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
