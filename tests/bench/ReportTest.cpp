// The files a run leaves: the CSV of every round and the medians, the
// Markdown tables, the SVG chart; and what each says when it cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "bench/BenchFixtures.h"
#include "bench/Report.h"
#include "bench/SvgChart.h"
#include "bench/Targets.h"
#include "support/TempDir.h"

namespace {
// Feeds handmade runs to the CSV, Markdown and SVG writers, then reads the files back. The CSV is
// compared whole, since its columns and quoting matter to whatever parses it, while the other two
// are searched for the fragments that carry computed values. Each writer returns its error as
// text, so an empty string means success and has to be checked before the file is read.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }
}  // namespace

TEST(BenchCsv, EveryRoundThenTheMedianWithFieldsQuotedWhereNeeded) {
  TTempDir Dir;
  TRunResults Run;
  Run.BaselineKiB = 1000;
  // The peer's median is the mean of 1.5 and 2.25, so 1.875; its peak is the larger, 1300, which
  // is 300 over the baseline, and one failed round makes the median row fail. The floor's last
  // column has its own median: 2.5, 2.0 and 3.5 give 2.5, whichever rounds the other figures come
  // from.
  Run.Read = {MakeContender(TJobKind::Read, TContenderRole::Peer, "fgets, strtol", "fgets",
                            {{1.5, 1100}, {2.25, 1300, false, "sum \"3\", not 6"}}),
              MakeContender(TJobKind::Read, TContenderRole::Floor, "floor: cold read", "read_floor",
                            {{3.0, 1050, true, "", 2.5}, {4.0, 1060, true, "", 2.0}, {3.5, 1070, true, "", 3.5}})};
  ASSERT_EQ(WriteCsv(Run, Dir.File("r.csv")), "");
  // Fields with a comma or a quote are quoted and inner quotes doubled; the name with only a colon
  // and spaces stays bare.
  EXPECT_EQ(ReadWholeFile(Dir.File("r.csv")),
            "job,contender,key,role,round,order,ms,peak_kib,peak_over_baseline_kib,ok,check,fastest_of_3_ms\n"
            "read,\"fgets, strtol\",fgets,peer,1,1,1.500,1100,100,1,,\n"
            "read,\"fgets, strtol\",fgets,peer,2,1,2.250,1300,300,0,\"sum \"\"3\"\", not 6\",\n"
            "read,\"fgets, strtol\",fgets,peer,median,,1.875,1300,300,0,,\n"
            "read,floor: cold read,read_floor,floor,1,1,3.000,1050,50,1,,2.500\n"
            "read,floor: cold read,read_floor,floor,2,1,4.000,1060,60,1,,2.000\n"
            "read,floor: cold read,read_floor,floor,3,1,3.500,1070,70,1,,3.500\n"
            "read,floor: cold read,read_floor,floor,median,,3.500,1070,70,1,,2.500\n");
}

TEST(BenchMarkdown, MedianTablesWithRatiosAndTheTargets) {
  TTempDir Dir;
  const TRunResults Run = MakeRun();
  ASSERT_EQ(WriteMarkdown(Run, JudgeTargets(Run), Dir.File("r.md")), "");
  const std::string Md = ReadWholeFile(Dir.File("r.md"));
  EXPECT_TRUE(Contains(Md, "Medians of 3 interleaved rounds"));
  // Ratios divide by the reference's median, 20 / 200 = 0.10, and peaks are shown over the
  // baseline in MiB: 2100 - 2048 = 52 KiB gives +0.05.
  EXPECT_TRUE(Contains(Md, "| write job | median ms | x stdio | peak MiB | check | floor: fastest of 3 ms |\n"
                           "|---|---:|---:|---:|---|---:|\n"
                           "| Fast CachedFileWriter | 20.0 | 0.10 | +1.00 | ok | - |\n"
                           "| stdio fwrite, per piece | 200.0 | 1.00 | +0.05 | ok | - |\n"));
  EXPECT_TRUE(Contains(Md, "| read job | median ms | x mmap | peak MiB | check | floor: fastest of 3 ms |"));
  EXPECT_TRUE(Contains(Md, "| Using CachedFileReader | 55.0 | 0.55 | +6.00 | ok | - |\n"));
  EXPECT_TRUE(Contains(Md, "| Target | Measured | Limit | | per round |\n|---|---:|---:|---|---:|\n"));
  // The rounds give 0.50, 0.60 and 0.55, whose median equals the ratio of the medians here. A
  // ratio exactly at the limit still holds.
  EXPECT_TRUE(Contains(Md, "| Using CachedFileReader <= 0.55 x mmap + from_chars | 0.550 | 0.550 | holds | 0.550 |\n"));
  EXPECT_TRUE(Contains(Md, "| Using CachedFileReader: peak memory within 2 MiB of the baseline | 6.000 | 2.000 | missed | |\n"));
  // MakeRun has no stores_floor, so the verdict is unknown and its figures stay blank.
  EXPECT_TRUE(Contains(Md, "| Fast CachedFileWriter <= 1.30 x the write floor | | | unknown | |\n"));
}

TEST(BenchSvg, BarsScaleToTheSlowestMedianOfTheirJob) {
  TTempDir Dir;
  TRunResults Run = MakeRun();
  // These characters are reserved in XML and would break the chart if they were written as they
  // are.
  Run.Read[1].Contender.Name = "mmap <fast> & \"checked\"";
  // A failed round keeps its time, so this bar is still drawn from 100 ms and only its label
  // changes.
  Run.Read[1].Rounds[0].Ok = false;
  ASSERT_EQ(WriteSvgChart(Run, Dir.File("r.svg")), "");
  const std::string Svg = ReadWholeFile(Dir.File("r.svg"));
  EXPECT_EQ(Svg.rfind("<svg ", 0), 0u);
  EXPECT_TRUE(Contains(Svg, "</svg>\n"));
  // The slowest of each job fills the bar area (420); the others in proportion.
  EXPECT_TRUE(Contains(Svg, "width=\"420\" height=\"18\" fill=\"#e8862a\""));  // stdio, 200 ms
  // 20 / 200 of 420 is 42. The reader is scaled by the slowest read, not by stdio: 55 / 100 of 420
  // is 231.
  EXPECT_TRUE(Contains(Svg, "width=\"42\" height=\"18\" fill=\"#1f6fb4\""));   // the writer, 20 ms
  EXPECT_TRUE(Contains(Svg, "width=\"231\" height=\"18\" fill=\"#1f6fb4\""));  // the reader, 55 of 100 ms
  EXPECT_TRUE(Contains(Svg, "mmap &lt;fast&gt; &amp; &quot;checked&quot;"));
  EXPECT_TRUE(Contains(Svg, "100 ms, peak +0.0 MiB (check failed)"));
  EXPECT_TRUE(Contains(Svg, "Overlapped I/O: io_uring."));
}

TEST(BenchFiles, AFileThatCannotBeCreatedIsReportedNotRaised) {
  TTempDir Dir;
  const TRunResults Run = MakeRun();
  // The folder does not exist, so creating the file fails for each of the three writers.
  const std::string Name = Dir.File("no-such-folder/r");
  EXPECT_EQ(WriteCsv(Run, Name + ".csv"), Name + ".csv: cannot create");
  EXPECT_EQ(WriteMarkdown(Run, {}, Name + ".md"), Name + ".md: cannot create");
  EXPECT_EQ(WriteSvgChart(Run, Name + ".svg"), Name + ".svg: cannot create");
  // This device opens normally and refuses the bytes, so the failure shows only after the file
  // counts as created.
  EXPECT_EQ(WriteCsv(Run, "/dev/full"), "/dev/full: write failed");
}
