#include "bench/Targets.h"

#include <algorithm>
#include <cstdio>

namespace {

struct TTimeTarget {
  const char* Subject;
  double Factor;
  std::vector<const char*> References;  // the larger of their medians is the reference
  const char* ReferenceText;
};

const std::vector<TTimeTarget>& TimeTargets() {
  static const std::vector<TTimeTarget> Targets = {
      {"fast_writer", 0.15, {"stdio"}, "stdio"},
      {"fast_writer", 0.8, {"handrolled"}, "the hand-rolled synchronous buffer"},
      {"fast_writer", 1.5, {"stores_floor", "write_floor"}, "the write floor"},
      {"simple_writer", 0.4, {"stdio"}, "stdio"},
      {"cached_reader", 0.8, {"mmap"}, "mmap + from_chars"},
      {"cached_reader", 1.2, {"read_floor", "parse_floor"}, "the read floor"},
      {"fast_buffering", 1.0, {"mmap"}, "mmap + from_chars"},
      // The C++ face costs nothing over the interface it wraps.
      {"face_simple_writer", 1.03, {"simple_writer"}, "Simple CachedFileWriter"},
      {"face_fast_writer", 1.03, {"fast_writer"}, "Fast CachedFileWriter"},
      {"face_lines", 1.03, {"cached_reader"}, "Using CachedFileReader"},
  };
  return Targets;
}

constexpr double MemoryLimitMiB = 2.0;

std::string Fixed(double V, const char* Fmt) {
  char Buf[32];
  std::snprintf(Buf, sizeof(Buf), Fmt, V);
  return Buf;
}

}  // namespace

std::vector<TTargetVerdict> JudgeTargets(const TRunResults& Run) {
  std::vector<TTargetVerdict> Verdicts;
  for (const TTimeTarget& T : TimeTargets()) {
    TTargetVerdict V;
    const TContenderResults* Subject = Run.Find(T.Subject);
    if (Subject == nullptr) continue;  // not run this time
    V.Text = Subject->Contender.Name + " <= " + Fixed(T.Factor, "%.2f") +
             " x " + T.ReferenceText;
    V.Limit = T.Factor;
    double Reference = 0;
    bool Known = Subject->AllOk();
    for (const char* Key : T.References) {
      const TContenderResults* R = Run.Find(Key);
      if (R == nullptr || !R->AllOk()) {
        Known = false;
        continue;
      }
      Reference = std::max(Reference, R->MedianMs());
    }
    if (Known && Reference > 0) {
      V.Known = true;
      V.Measured = Subject->MedianMs() / Reference;
      V.Holds = V.Measured <= V.Limit;
    }
    Verdicts.push_back(V);
  }
  for (const auto* List : {&Run.Write, &Run.Read}) {
    for (const TContenderResults& C : *List) {
      if (C.Contender.Role != TContenderRole::Library) continue;
      TTargetVerdict V;
      V.Text = C.Contender.Name + ": peak memory within 2 MiB of the baseline";
      V.Limit = MemoryLimitMiB;
      V.Known = !C.Rounds.empty();
      V.Measured = static_cast<double>(Run.PeakOverBaselineKiB(C)) / 1024.0;
      V.Holds = V.Known && V.Measured <= V.Limit;
      Verdicts.push_back(V);
    }
  }
  return Verdicts;
}
