/*
 * Reduces a contender's rounds to single figures. The time figures turn nanoseconds into
 * milliseconds first, and 0 stands for having nothing to measure.
 */
#include "bench/Results.h"

#include <algorithm>

// Takes its own copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 40, 10, 20, 12 gives 16.
double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

namespace {
// Failed rounds are included, so a time says nothing about whether the check passed.
std::vector<double> Times(const std::vector<TRoundResult>& Rounds) {
  std::vector<double> T;
  for (const TRoundResult& R : Rounds) T.push_back(static_cast<double>(R.Child.Outcome.ElapsedNs) / 1e6);
  return T;
}
}  // namespace

bool TContenderResults::AllOk() const {
  // With no rounds nothing was checked, which must not count as a pass.
  if (Rounds.empty()) return false;
  for (const TRoundResult& R : Rounds)
    if (!R.Ok) return false;
  return true;
}

double TContenderResults::MedianMs() const { return Median(Times(Rounds)); }

double TContenderResults::MinMs() const {
  const std::vector<double> T = Times(Rounds);
  return T.empty() ? 0 : *std::min_element(T.begin(), T.end());
}

double TContenderResults::MaxMs() const {
  const std::vector<double> T = Times(Rounds);
  return T.empty() ? 0 : *std::max_element(T.begin(), T.end());
}

double TContenderResults::MedianBestOfMs() const {
  std::vector<double> T;
  for (const TRoundResult& R : Rounds)
    if (R.Child.Outcome.BestOfNs > 0) T.push_back(static_cast<double>(R.Child.Outcome.BestOfNs) / 1e6);
  // All rounds or none: a median over some of them would not be comparable with MedianMs.
  return T.size() == Rounds.size() ? Median(T) : 0;
}

int64_t TContenderResults::PeakKiB() const {
  int64_t Peak = 0;
  for (const TRoundResult& R : Rounds) Peak = std::max(Peak, R.Child.PeakKiB);
  return Peak;
}

const TContenderResults* TRunResults::Find(const std::string& Key) const {
  // Write is searched before Read and the first match wins. The pointer leads into these lists, so
  // it holds only while they are unchanged.
  for (const auto* List : {&Write, &Read})
    for (const TContenderResults& C : *List)
      if (C.Contender.Key == Key) return &C;
  return nullptr;
}
