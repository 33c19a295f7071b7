#include "bench/Targets.h"

#include <algorithm>
#include <cstdio>

namespace {

struct TTimeTarget {
  const char* Subject;
  double Factor;
  std::vector<const char*> References;  // the larger of their medians is the reference
  const char* ReferenceText;
  // A floor's check: the subject may not come out faster than Factor times the
  // reference, since nothing that does the step can.
  bool AtLeast = false;
};

// The write floor is the larger of producing the bytes and moving them through
// the page cache; a writer with a worker can at best hide one behind the other.
// A reader's floor is likewise the larger of its cold read and its parse.
const std::vector<const char*> WriteFloor = {"stores_floor", "write_floor"};
const std::vector<const char*> ReadFloor = {"read_floor", "parse_floor"};

const std::vector<TTimeTarget>& TimeTargets() {
  static const std::vector<TTimeTarget> Targets = {
      // The fast buffering reader is one whole-file read into one fresh
      // allocation, whose time is that of the VM backing fresh memory: its
      // spread is reported, and it has no target here.
      // The read hidden behind the parse: what is left is the parse.
      {"cached_reader", 1.05, {"parse_floor"}, "the walk-and-parse floor"},
      {"cached_reader", 0.55, {"mmap"}, "mmap + from_chars"},
      {"fast_writer", 1.30, WriteFloor, "the write floor"},
      {"simple_writer", 2.0, WriteFloor, "the write floor"},
      // The C++ face costs nothing over the interface it wraps.
      {"face_simple_writer", 1.03, {"simple_writer"}, "Simple CachedFileWriter"},
      {"face_fast_writer", 1.03, {"fast_writer"}, "Fast CachedFileWriter"},
      {"face_lines", 1.03, {"cached_reader"}, "Using CachedFileReader"},
      // No method comes out below its floor; one that does shows a floor that
      // is not the fastest this machine does that step.
      {"simple_writer", 1.0, WriteFloor, "the write floor", true},
      {"fast_writer", 1.0, WriteFloor, "the write floor", true},
      {"face_simple_writer", 1.0, WriteFloor, "the write floor", true},
      {"face_fast_writer", 1.0, WriteFloor, "the write floor", true},
      {"cached_reader", 1.0, ReadFloor, "the read floor", true},
      {"face_lines", 1.0, ReadFloor, "the read floor", true},
      {"fast_buffering", 1.0, ReadFloor, "the read floor", true},
  };
  return Targets;
}

constexpr double MemoryLimitMiB = 2.0;

double RoundMs(const TContenderResults& C, size_t I) {
  return static_cast<double>(C.Rounds[I].Child.Outcome.ElapsedNs) / 1e6;
}

// The median over rounds of Subject's time over the larger of References' in
// that round; 0 when a round is missing from any of them.
double PerRoundRatio(const TContenderResults& Subject, const std::vector<const TContenderResults*>& References) {
  std::vector<double> Ratios;
  for (size_t I = 0; I < Subject.Rounds.size(); ++I) {
    double Reference = 0;
    for (const TContenderResults* R : References) {
      if (I >= R->Rounds.size()) return 0;
      Reference = std::max(Reference, RoundMs(*R, I));
    }
    if (Reference <= 0) return 0;
    Ratios.push_back(RoundMs(Subject, I) / Reference);
  }
  return Median(Ratios);
}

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
    V.Text = Subject->Contender.Name + (T.AtLeast ? " >= " : " <= ") + Fixed(T.Factor, "%.2f") +
             " x " + T.ReferenceText;
    V.Limit = T.Factor;
    double Reference = 0;
    bool Known = Subject->AllOk();
    std::vector<const TContenderResults*> References;
    for (const char* Key : T.References) {
      const TContenderResults* R = Run.Find(Key);
      if (R == nullptr || !R->AllOk()) {
        Known = false;
        continue;
      }
      References.push_back(R);
      Reference = std::max(Reference, R->MedianMs());
    }
    if (Known && Reference > 0) {
      V.Known = true;
      V.Measured = Subject->MedianMs() / Reference;
      V.PerRound = PerRoundRatio(*Subject, References);
      V.Holds = T.AtLeast ? V.Measured >= V.Limit : V.Measured <= V.Limit;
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
