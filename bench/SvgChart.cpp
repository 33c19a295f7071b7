/*
 * Draws the medians of a run as horizontal bars in an SVG text that is built in memory and written
 * in one go. WriteSvgChart lets Panel append the write and read panels to a body, passing the
 * vertical position from one part to the next, and adds a legend. Only then is the total height
 * known, so the header is made last and the body put behind it.
 */
#include "bench/SvgChart.h"

#include <algorithm>
#include <cstdio>

namespace {

// Names end just left of x = 330 and the longest bar reaches 750, which leaves about 200 units on
// the right for the figures.
constexpr int Width = 960;
constexpr int LabelWidth = 330;
constexpr int BarArea = 420;
constexpr int BarHeight = 18;
constexpr int RowHeight = 26;

// Bars and legend both take their colours here, so they cannot drift apart. The return after the
// switch serves a value outside the enumeration.
const char* RoleColour(TContenderRole Role) {
  switch (Role) {
    case TContenderRole::Library: return "#1f6fb4";
    case TContenderRole::Program: return "#3fa7b5";
    case TContenderRole::Peer: return "#e8862a";
    case TContenderRole::Floor: return "#9a9a9a";
  }
  return "#000000";
}

// Goes through the input once and writes to a new string, so the ampersands it adds are not
// escaped again. Bytes of UTF-8 characters beyond ASCII match no case and pass unchanged.
std::string Escape(const std::string& S) {
  std::string Out;
  for (char C : S) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += C;
    }
  }
  return Out;
}

// Fmt must take exactly one double; the result is cut at 47 characters.
std::string Num(const char* Fmt, double V) {
  char Buf[48];
  std::snprintf(Buf, sizeof(Buf), Fmt, V);
  return Buf;
}

// One panel; returns its height.
int Panel(std::string& Svg, const TRunResults& Run, const std::vector<TContenderResults>& List,
          const std::string& Title, int Top) {
  double MaxMs = 0;
  for (const TContenderResults& C : List) MaxMs = std::max(MaxMs, C.MedianMs());
  // An empty list or all-zero medians would otherwise lead to a division by zero.
  if (MaxMs <= 0) MaxMs = 1;
  Svg += "<text x=\"10\" y=\"" + std::to_string(Top + 16) + "\" class=\"h\">" + Escape(Title) + "</text>\n";
  int Y = Top + 28;
  for (const TContenderResults& C : List) {
    const double Ms = C.MedianMs();
    // Scaled to the slowest contender of this panel, so bar lengths cannot be compared between
    // panels. At a maximum of 400 ms, 250 ms gives 262.5, rounded to 263; a tiny time still gets
    // one unit and stays visible.
    const int Bar = std::max(1, static_cast<int>(Ms / MaxMs * BarArea + 0.5));
    Svg += "<text x=\"" + std::to_string(LabelWidth - 8) + "\" y=\"" + std::to_string(Y + 13) +
           "\" text-anchor=\"end\">" + Escape(C.Contender.Name) + "</text>\n";
    Svg += "<rect x=\"" + std::to_string(LabelWidth) + "\" y=\"" + std::to_string(Y) + "\" width=\"" +
           std::to_string(Bar) + "\" height=\"" + std::to_string(BarHeight) + "\" fill=\"" +
           RoleColour(C.Contender.Role) + "\"/>\n";
    std::string Value = Num("%.0f ms", Ms) +
                        Num(", peak %+.1f MiB", static_cast<double>(Run.PeakOverBaselineKiB(C)) / 1024.0);
    if (!C.AllOk()) Value += " (check failed)";
    Svg += "<text x=\"" + std::to_string(LabelWidth + Bar + 6) + "\" y=\"" + std::to_string(Y + 13) + "\">" +
           Escape(Value) + "</text>\n";
    Y += RowHeight;
  }
  // Heading, rows and a gap: three contenders take 28 + 78 + 10 = 116.
  return Y - Top + 10;
}

}  // namespace

std::string WriteSvgChart(const TRunResults& Run, const std::string& FileName) {
  std::string Body;
  // Leaves room for the title and two small lines, whose baselines are at 22, 38 and 52.
  int Y = 64;
  Y += Panel(Body, Run, Run.Write, "Write job: 107,646,000 bytes from 44,000,000 pieces", Y);
  Y += Panel(Body, Run, Run.Read, "Read job: sum of the same file from a cold page cache", Y);

  // Legend.
  const std::pair<TContenderRole, const char*> Roles[] = {{TContenderRole::Library, "library method"},
                                                          {TContenderRole::Program, "program, no library"},
                                                          {TContenderRole::Peer, "peer"},
                                                          {TContenderRole::Floor, "floor"}};
  // Four entries 190 apart start at 10, 200, 390 and 580, within the chart's width.
  int X = 10;
  for (const auto& [Role, Text] : Roles) {
    Body += "<rect x=\"" + std::to_string(X) + "\" y=\"" + std::to_string(Y) + "\" width=\"12\" height=\"12\" fill=\"" +
            RoleColour(Role) + "\"/>\n";
    Body += "<text x=\"" + std::to_string(X + 18) + "\" y=\"" + std::to_string(Y + 11) + "\">" + Text + "</text>\n";
    X += 190;
  }
  // Y is now the final height, which the header uses twice.
  Y += 26;

  std::string Machine;
  for (const std::string& Line : Run.Machine) Machine += (Machine.empty() ? "" : "; ") + Line;
  const std::string Notes = "Overlapped I/O: " + Run.IoBackend +
                            ". Peak memory: each child's rise in ru_maxrss over that of a child that does nothing.";
  std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(Width) + "\" height=\"" +
                    std::to_string(Y) + "\" viewBox=\"0 0 " + std::to_string(Width) + " " + std::to_string(Y) +
                    "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n";
  Svg += "<style>.h{font-weight:bold;font-size:14px}.t{font-size:16px;font-weight:bold}.s{font-size:11px;"
         "fill:#555}</style>\n";
  // SVG paints in document order, so the background has to come before the rest or it would cover
  // it.
  Svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Svg += "<text x=\"10\" y=\"22\" class=\"t\">brimbench: medians of " + std::to_string(Run.Rounds) +
         " interleaved rounds (lower is better)</text>\n";
  Svg += "<text x=\"10\" y=\"38\" class=\"s\">" + Escape(Machine) + "</text>\n";
  Svg += "<text x=\"10\" y=\"52\" class=\"s\">" + Escape(Notes) + "</text>\n";
  Svg += Body + "</svg>\n";

  FILE* F = std::fopen(FileName.c_str(), "w");
  if (F == nullptr) return FileName + ": cannot create";
  std::fwrite(Svg.data(), 1, Svg.size(), F);
  // The flag remembers a failed fwrite, which is why that call's result is not tested. It must be
  // read before fclose ends the stream.
  const bool Bad = std::ferror(F) != 0;
  if (std::fclose(F) != 0 || Bad) return FileName + ": write failed";
  return "";
}
