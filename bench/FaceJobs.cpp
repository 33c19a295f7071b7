#include "bench/FaceJobs.h"

#include <cstring>

#include "apps/gulptimer/CountedStrToInt.h"
#include "apps/pourtimer/TestData.h"
#include "bench/Clock.h"
#include "bench/Content.h"
#include "bench/JobOutcome.h"
#include "bench/UserCompany.h"
#include <Brimsels/stream/Stream.h>

using namespace Brimsels;

namespace {

// A line as CountedStrToInt takes it: the common line (1 to 7 characters,
// the first a digit from 1 to 9) by the same steps in place, any other one
// framed as a counted string first. A line longer than 255 characters ends
// the walk as it ends the reader's (here: it is not counted).
inline int32_t LineToInt(std::string_view Line) {
  const auto* S = reinterpret_cast<const uint8_t*>(Line.data());
  const uint32_t L = static_cast<uint32_t>(Line.size());
  if (L - 1u < 7u && static_cast<uint32_t>(S[0]) - '1' <= 8u) [[likely]] {
    uint32_t V = static_cast<uint32_t>(S[0]) - 48u;
    for (uint32_t J = 1; J < L; ++J) V = V * 10 + (static_cast<uint32_t>(S[J]) - 48u);
    return static_cast<int32_t>(V);
  }
  if (L > 255) return 0;
  uint8_t Counted[256];
  Counted[0] = static_cast<uint8_t>(L);
  std::memcpy(Counted + 1, S, L);
  return CountedStrToInt(Counted);
}

}  // namespace

TJobOutcome RunFaceSimpleWriter(const std::string& Out) {
  const int64_t T0 = NowNs();
  Brimsels::writer W(Out);
  for (int32_t Pass = 0; Pass < TestPasses; ++Pass) {
    for (const TTestItem& Item : TestData) {
      W.write(std::string_view(Item.Text, static_cast<size_t>(Item.Len)));
      W.write(std::string_view(CRLF, 2));
    }
  }
  W.close();
  return Timed(T0, true, ContentSize, "");
}

TJobOutcome RunFaceFastWriter(const std::string& Out) {
  const int64_t T0 = NowNs();
  Brimsels::writer W(Out);
  {
    Brimsels::write_cursor C = W.cursor();
    for (int32_t Pass = 0; Pass < TestPasses; ++Pass) {
      for (const TTestItem& Item : TestData) {
        // Every text fits the 8 bytes of its entry: a 4- or 8-byte copy and
        // the line end, 10 bytes at most.
        const int32_t L = Item.Len;
        char* const Room = C.reserve(10).data();
        if (L > 4)
          std::memcpy(Room, Item.Text, 8);
        else
          std::memcpy(Room, Item.Text, 4);
        std::memcpy(Room + L, CRLF, 2);
        C.commit(static_cast<size_t>(L) + 2);
      }
    }
  }
  W.close();
  return Timed(T0, true, ContentSize, "");
}

TJobOutcome RunFaceLines(const std::string&) {
  const int64_t T0 = NowNs();
  int64_t Sum = 0;
  for (std::string_view Line : Brimsels::lines(ReferenceName, Brimsels::line_end::any)) Sum += LineToInt(Line);
  return Summed(T0, Sum, ContentSum);
}


// A look at a face job's file after its child: it is there as
// std::filesystem sees it and begins as the content does. Read with lines()
// once more: a user's program walks lines in more than one place, and GCC
// inlines a function called from one place whatever the size of its unit, so
// a single walk would not show how the face fares in a large one.
std::string FaceFileProblem(const std::string& Name) {
  std::string Why = CheckFileThere(".", Name, static_cast<std::uintmax_t>(ContentSize));
  if (!Why.empty()) return Why;
  int32_t N = 0;
  for (std::string_view Line : Brimsels::lines(Name, Brimsels::line_end::any)) {
    if (Line != std::to_string(++N)) return Name + ": line " + std::to_string(N) + " is " + std::string(Line);
    if (N == 3) return "";
  }
  return Name + ": only " + std::to_string(N) + " lines";
}

// In a child of its own, so that the check costs the job neither time nor
// memory, and the parent starts no reader's worker that later children would
// be forked with.
std::string CheckFaceFile(const std::string& Name) {
  const TChildResult R = RunInChild([&Name] {
    TJobOutcome O;
    const std::string Why = FaceFileProblem(Name);
    O.Ok = Why.empty();
    O.SetDetail(Why);
    return O;
  });
  return R.Outcome.Ok ? "" : R.Outcome.Detail[0] != '\0' ? std::string(R.Outcome.Detail) : Name + ": the check died";
}
