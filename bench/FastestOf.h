// A floor is the fastest this machine does one step alone, and its vCPUs
// differ in speed from moment to moment: a floor timed once can land in a slow
// moment and come out above a contender that ran in a fast one. So a floor's
// child does its step several times, each from the same starting state the
// step sets up for itself outside its timer, and reports the fastest.
#pragma once

#include "bench/ChildRun.h"

constexpr int FloorRepeats = 3;

// Step(Repeat) does the step once and returns its own timed outcome; a failed
// repeat ends the series and is what is reported.
template <class TStep>
TJobOutcome FastestOf(TStep&& Step) {
  TJobOutcome Best = Step(0);
  for (int Repeat = 1; Repeat < FloorRepeats && Best.Ok; ++Repeat) {
    TJobOutcome R = Step(Repeat);
    if (!R.Ok || R.ElapsedNs < Best.ElapsedNs) Best = R;
  }
  return Best;
}
