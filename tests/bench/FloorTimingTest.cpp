// A floor is timed once per round like every contender; its extra repeats
// only give the fastest-of-three column.
#include <gtest/gtest.h>

#include <vector>

#include "bench/FastestOf.h"

namespace {

// Runs FirstAndFastestOf on scripted times and outcomes instead of real jobs. Scripted plays one
// step for each repeat and puts the repeat's index in Value, which shows whose outcome came back,
// while a counter shows whether a failure stopped the repeats.
struct TStepSpec {
  int64_t Ns;
  bool Ok = true;
};

TJobOutcome Scripted(const std::vector<TStepSpec>& Steps, int Repeat) {
  TJobOutcome R;
  R.ElapsedNs = Steps[static_cast<size_t>(Repeat)].Ns;
  R.Ok = Steps[static_cast<size_t>(Repeat)].Ok;
  R.Value = Repeat;
  return R;
}

TEST(FloorTiming, TheFirstRepeatIsTheFigureAndTheFastestGoesBesideIt) {
  struct TCase {
    const char* Name;
    std::vector<TStepSpec> Steps;
    bool Ok;
    int64_t ElapsedNs;
    int64_t BestOfNs;
    int64_t Value;  // which repeat's outcome came back
    int Calls;
  };
  // With 900, 500 and 700 the first repeat gives ElapsedNs and the second BestOfNs. A failed
  // repeat ends the calls and its own outcome comes back, as with 300 in the last row.
  const TCase Cases[] = {
      {"FirstSlowest", {{900}, {500}, {700}}, true, 900, 500, 0, 3},
      {"FirstFastest", {{400}, {500}, {700}}, true, 400, 400, 0, 3},
      {"FirstFails", {{400, false}, {500}, {700}}, false, 400, 400, 0, 1},
      {"LaterRepeatFails", {{400}, {300, false}, {700}}, false, 300, 0, 1, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Calls = 0;
    const TJobOutcome R = FirstAndFastestOf([&](int Repeat) {
      ++Calls;
      return Scripted(C.Steps, Repeat);
    });
    EXPECT_EQ(R.Ok, C.Ok);
    EXPECT_EQ(R.ElapsedNs, C.ElapsedNs);
    EXPECT_EQ(R.BestOfNs, C.BestOfNs);
    EXPECT_EQ(R.Value, C.Value);
    EXPECT_EQ(Calls, C.Calls);
  }
}

}  // namespace
