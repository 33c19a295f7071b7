// A floor is timed as the contenders are: once per round, in a child of its
// own, from the state the child starts in. The vCPUs here change speed from
// moment to moment, so the child then does its step twice more, each from the
// same starting state the step sets up for itself outside its timer, and
// reports the fastest of the three beside it, as an extra column; the first
// time is the floor's figure.
#pragma once

#include "bench/ChildRun.h"

constexpr int FloorRepeats = 3;

// Step(Repeat) does the step once and returns its own timed outcome. The
// result is the first repeat's outcome with BestOfNs the fastest of all
// repeats; a failed repeat ends the series and is what is reported.
template <class TStep>
TJobOutcome FirstAndFastestOf(TStep&& Step) {
  TJobOutcome First = Step(0);
  First.BestOfNs = First.ElapsedNs;
  for (int Repeat = 1; Repeat < FloorRepeats && First.Ok; ++Repeat) {
    TJobOutcome R = Step(Repeat);
    if (!R.Ok) return R;
    if (R.ElapsedNs < First.BestOfNs) First.BestOfNs = R.ElapsedNs;
  }
  return First;
}
