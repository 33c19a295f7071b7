// The small-files job's verdicts: each library method of a half against the
// plain one-buffer loop of the same half and shape, at most 1.2 times its time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/BenchFixtures.h"
#include "bench/SmallFilesReport.h"

namespace {

const TSmallFilesVerdict* Find(const std::vector<TSmallFilesVerdict>& All, const std::string& Start) {
  for (const TSmallFilesVerdict& V : All)
    if (V.Text.rfind(Start, 0) == 0) return &V;
  return nullptr;
}

TSmallFilesRun MakeSmallRun() {
  TSmallFilesRun Run{{"10 x 4 KiB", 10, 4096}, {}, {}};
  using R = TContenderRole;
  Run.Write = {MakeContender(TJobKind::Write, R::Library, "lib writer", "cached_writer", {{12, 1}, {11, 1}, {13, 1}}),
               MakeContender(TJobKind::Write, R::Peer, "plain writer", "plain_write", {{10, 1}, {9, 1}, {11, 1}}),
               MakeContender(TJobKind::Write, R::Peer, "stdio writer", "stdio_write", {{1, 1}, {1, 1}, {1, 1}})};
  Run.Read = {MakeContender(TJobKind::Read, R::Library, "lib reader", "cached_reader", {{30, 1}, {30, 1}, {30, 1}}),
              MakeContender(TJobKind::Read, R::Peer, "plain reader", "plain_read", {{20, 1}, {20, 1}, {20, 1}})};
  return Run;
}

TEST(SmallFilesVerdicts, EachLibraryMethodAgainstThePlainLoopOfItsHalf) {
  TSmallFilesRun Run = MakeSmallRun();
  std::vector<TSmallFilesVerdict> All = JudgeSmallFiles({Run});
  ASSERT_EQ(All.size(), 2u);  // peers are not judged
  const TSmallFilesVerdict* W = Find(All, "10 x 4 KiB: lib writer <= 1.20 x plain writer");
  const TSmallFilesVerdict* R = Find(All, "10 x 4 KiB: lib reader <= 1.20 x plain reader");
  ASSERT_NE(W, nullptr);
  ASSERT_NE(R, nullptr);
  EXPECT_TRUE(W->Known);
  EXPECT_DOUBLE_EQ(W->Measured, 1.2);  // medians 12 and 10 ms
  EXPECT_TRUE(W->Holds);
  EXPECT_DOUBLE_EQ(R->Measured, 1.5);
  EXPECT_FALSE(R->Holds);

  // A plain loop that failed a round leaves its half's verdicts unknown.
  Run.Read[1].Rounds[2].Ok = false;
  All = JudgeSmallFiles({Run});
  R = Find(All, "10 x 4 KiB: lib reader");
  ASSERT_NE(R, nullptr);
  EXPECT_FALSE(R->Known);
  EXPECT_FALSE(R->Holds);
  EXPECT_TRUE(Find(All, "10 x 4 KiB: lib writer")->Known);
}

}  // namespace
