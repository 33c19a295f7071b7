// The sweep's tables, its CSV, and its chart: throughput against file size on
// a logarithmic axis, one line per contender, the write job above the read job.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/Sweep.h"

namespace {

// Panel gives a contender the colour at its place in KeysOf's order, and the ninth line starts
// again at the first colour.
const char* const Colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#17becf", "#e377c2"};

// Keys come out in order of first appearance, which fixes the table's columns, the chart's colours
// and the legend's rows alike.
std::vector<std::string> KeysOf(const std::vector<TSweepPoint>& Points, bool Write) {
  std::vector<std::string> Keys;
  for (const TSweepPoint& P : Points) {
    bool Seen = false;
    for (const std::string& K : Keys) Seen = Seen || K == P.Key;
    if (P.Write == Write && !Seen) Keys.push_back(P.Key);
  }
  return Keys;
}

// The job is not compared, so a key has to be unique across the write and read jobs. The pointer
// leads into Points and holds only while that vector is unchanged.
const TSweepPoint* Find(const std::vector<TSweepPoint>& Points, const std::string& Key, int32_t MiB) {
  for (const TSweepPoint& P : Points)
    if (P.Key == Key && P.MiB == MiB) return &P;
  return nullptr;
}

// A size is kept only when it exceeds the last one kept, so Points must bring its sizes in
// ascending order. A second job starting again at 1 MiB adds no duplicates, but a new size that
// follows a larger one would be dropped.
std::vector<int32_t> SizesOf(const std::vector<TSweepPoint>& Points) {
  std::vector<int32_t> Sizes;
  for (const TSweepPoint& P : Points)
    if (Sizes.empty() || Sizes.back() < P.MiB) Sizes.push_back(P.MiB);
  return Sizes;
}

void PrintTable(const std::vector<TSweepPoint>& Points, bool Write) {
  const std::vector<std::string> Keys = KeysOf(Points, Write);
  std::printf("\n%s job, MiB/s (medians):\n  %8s", Write ? "Write" : "Read", "MiB");
  for (const std::string& K : Keys) std::printf(" %14s", K.c_str());
  std::printf("\n");
  for (const int32_t MiB : SizesOf(Points)) {
    std::printf("  %8d", MiB);
    for (const std::string& K : Keys) {
      const TSweepPoint* P = Find(Points, K, MiB);
      // Thirteen digits and a one-character mark fill the same 14 columns as the header; the mark
      // is "!" when a round failed its check.
      if (P == nullptr) std::printf(" %14s", "-");
      else std::printf(" %13.0f%s", P->MiBPerSecond(), P->Ok ? " " : "!");
    }
    std::printf("\n");
  }
}

// Sizes must not be empty, since front() and back() are read below; ReportSweep returns early on
// empty Points.
void Panel(FILE* F, const std::vector<TSweepPoint>& Points, bool Write, double Top) {
  const std::vector<int32_t> Sizes = SizesOf(Points);
  const std::vector<std::string> Keys = KeysOf(Points, Write);
  const double X0 = 70, X1 = 560, Y0 = Top + 30, Y1 = Top + 250;
  // Starting at 1 keeps the division by MaxRate in Y away from zero when no rate was measured.
  double MaxRate = 1;
  for (const TSweepPoint& P : Points)
    if (P.Write == Write) MaxRate = std::max(MaxRate, P.MiBPerSecond());
  // The step follows the peak rate and the axis top is rounded up to a whole step: a peak of 2300
  // takes step 500 and a top of 2500, giving six grid lines with zero.
  const double Step = MaxRate > 4000 ? 1000 : MaxRate > 1000 ? 500 : MaxRate > 200 ? 100 : 20;
  MaxRate = std::ceil(MaxRate / Step) * Step;
  const double L0 = std::log2(static_cast<double>(Sizes.front()));
  const double L1 = std::log2(static_cast<double>(Sizes.back()));
  const auto X = [&](int32_t MiB) {
    // With sizes from 1 to 4096 MiB, L0 is 0 and L1 is 12, so 64 MiB lands at 70 + 6/12 * 490 =
    // 315. A single size would divide by zero, so it sits on the left edge.
    return L1 > L0 ? X0 + (std::log2(static_cast<double>(MiB)) - L0) / (L1 - L0) * (X1 - X0) : X0;
  };
  // SVG's y grows downwards, so rate 0 maps to the bottom edge Y1 and MaxRate to Y0.
  const auto Y = [&](double Rate) { return Y1 - Rate / MaxRate * (Y1 - Y0); };
  std::fprintf(F, "<text x=\"%g\" y=\"%g\" font-weight=\"bold\">%s job: MiB/s against file size (log scale)</text>\n",
               X0, Top + 18, Write ? "Write" : "Read");
  std::fprintf(F, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#999\"/>\n", X0, Y0,
               X1 - X0, Y1 - Y0);
  for (double R = 0; R <= MaxRate + 0.5; R += Step)
    std::fprintf(F,
                 "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#eee\"/><text x=\"%g\" y=\"%g\" "
                 "text-anchor=\"end\" font-size=\"11\">%.0f</text>\n",
                 X0, Y(R), X1, Y(R), X0 - 4, Y(R) + 4, R);
  for (const int32_t MiB : Sizes)
    std::fprintf(F, "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\" font-size=\"11\">%s</text>\n", X(MiB), Y1 + 15,
                 MiB >= 1024 ? (std::to_string(MiB / 1024) + " GiB").c_str() : (std::to_string(MiB) + " MiB").c_str());
  for (size_t K = 0; K < Keys.size(); ++K) {
    const char* Colour = Colours[K % (sizeof Colours / sizeof Colours[0])];
    std::string Path;
    std::string Name;
    bool Library = false;
    for (const int32_t MiB : Sizes) {
      const TSweepPoint* P = Find(Points, Keys[K], MiB);
      // A missing or failed point gets no circle, and the line runs straight between its
      // neighbours.
      if (P == nullptr || !P->Ok) continue;
      Name = P->Name;
      Library = P->Library;
      char Buf[64];
      // The first good point opens the path with M and later ones extend it with L, whichever size
      // comes first.
      std::snprintf(Buf, sizeof Buf, "%s%.1f,%.1f", Path.empty() ? "M" : " L", X(MiB), Y(P->MiBPerSecond()));
      Path += Buf;
      std::fprintf(F, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", X(MiB), Y(P->MiBPerSecond()), Colour);
    }
    std::fprintf(F, "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%s\"%s/>\n", Path.c_str(), Colour,
                 Library ? "2.5" : "1.5", Library ? "" : " stroke-dasharray=\"5,3\"");
    const double LegendY = Y0 + 14 + 16 * static_cast<double>(K);
    std::fprintf(F,
                 "<line x1=\"575\" y1=\"%g\" x2=\"600\" y2=\"%g\" stroke=\"%s\" stroke-width=\"2.5\"%s/>"
                 "<text x=\"606\" y=\"%g\" font-size=\"12\">%s</text>\n",
                 LegendY - 4, LegendY - 4, Colour, Library ? "" : " stroke-dasharray=\"5,3\"", LegendY, Name.c_str());
  }
}

}  // namespace

std::string ReportSweep(const std::vector<TSweepPoint>& Points, int64_t BaselineKiB, const std::string& Csv,
                        const std::string& Svg) {
  if (Points.empty()) return "the sweep measured nothing";
  PrintTable(Points, true);
  PrintTable(Points, false);
  std::printf("\nTime per byte at the largest size over that at 100 MiB; the library's methods also with their\n"
              "peak memory over the baseline (a peer's growth is the machine's share of a method's):\n");
  for (const bool Write : {true, false}) {
    for (const std::string& Key : KeysOf(Points, Write)) {
      const TSweepPoint* Any = nullptr;
      // Low takes the first peak whatever it is, while High starts at 0, so peaks below the
      // baseline show as +0.00 at the upper end.
      int64_t Low = INT64_MAX, High = 0;
      for (const TSweepPoint& P : Points)
        if (P.Key == Key) {
          Any = &P;
          Low = std::min(Low, P.PeakKiB - BaselineKiB);
          High = std::max(High, P.PeakKiB - BaselineKiB);
        }
      if (Any == nullptr) continue;
      if (!Any->Library) {
        std::printf("  %-30s %.3f\n", Any->Name.c_str(), CostGrowth(Points, Key));
        continue;
      }
      std::printf("  %-30s %.3f (limit 1.10); peak +%.2f to +%.2f MiB over the baseline\n", Any->Name.c_str(),
                  CostGrowth(Points, Key), static_cast<double>(Low) / 1024.0, static_cast<double>(High) / 1024.0);
    }
  }

  // The tables are already printed by now, so a file error loses none of them; a CSV failure
  // returns before the SVG is opened.
  FILE* F = std::fopen(Csv.c_str(), "w");
  if (F == nullptr) return "cannot write " + Csv;
  std::fputs("job,contender,key,library,mib,bytes,round,ms,median_ms,mib_per_s,peak_kib,ok\n", F);
  for (const TSweepPoint& P : Points)
    for (size_t R = 0; R < P.Ms.size(); ++R)
      std::fprintf(F, "%s,%s,%s,%d,%d,%lld,%zu,%.3f,%.3f,%.1f,%lld,%d\n", P.Write ? "write" : "read", P.Name.c_str(),
                   P.Key.c_str(), P.Library ? 1 : 0, P.MiB, static_cast<long long>(P.Bytes), R + 1, P.Ms[R],
                   P.MedianMs(), P.MiBPerSecond(), static_cast<long long>(P.PeakKiB), P.Ok ? 1 : 0);
  // Buffered output may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(F) != 0) return "cannot write " + Csv;

  F = std::fopen(Svg.c_str(), "w");
  if (F == nullptr) return "cannot write " + Svg;
  std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"560\" font-family=\"sans-serif\">\n"
             "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n", F);
  Panel(F, Points, true, 0);
  // The offset of 280 puts this frame at 310 to 530 and its size labels at 545, inside the height
  // of 560.
  Panel(F, Points, false, 280);
  std::fputs("</svg>\n", F);
  if (std::fclose(F) != 0) return "cannot write " + Svg;
  return "";
}
