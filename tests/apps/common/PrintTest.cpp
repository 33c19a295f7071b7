#include "apps/common/Print.h"

#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Console.h>
#include "support/Platform.h"
#include "support/ConsoleCapture.h"

using namespace Brimsels;

namespace {

// Every line end Print writes is the platform's; a carriage return inside the
// text becomes a line feed on both.
const std::string EOL = kLineEnd;

struct TPrintCase {
  const char* Name;
  std::string Fmt;
  std::string Arg;  // one "%s" argument when the format takes one
  int32_t LineEnds;
  std::string Expected;
};

void PrintTo(const TPrintCase& C, std::ostream* Os) { *Os << C.Name; }

class PrintWrites : public ::testing::TestWithParam<TPrintCase> {};

TEST_P(PrintWrites, TheTextAndItsLineEnds) {
  const TPrintCase& C = GetParam();
  std::string Written;
  {
    TConsoleCapture Console;
    if (C.Fmt.find("%s") != std::string::npos) {
      Print(C.Fmt, {C.Arg}, C.LineEnds);
    } else {
      Print(C.Fmt, {}, C.LineEnds);
    }
    Written = Console.Written();  // before any flush of our own
  }
  EXPECT_EQ(Written, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintWrites,
    ::testing::Values(
        TPrintCase{"ThreeLineEnds", "done.", "", 3, "done." + EOL + EOL + EOL},
        TPrintCase{"OpenLine", "Test data generating... ", "", 0, "Test data generating... "},
        TPrintCase{"NegativeIsLikeZero", "x ", "", -5, "x "},
        TPrintCase{"EmptyTextOneLineEnd", "", "", 1, EOL},
        TPrintCase{"EmptyTextOpen", "", "", 0, ""},
        TPrintCase{"EveryCarriageReturn", "a\rb\r\rc\r", "", 1, "a\nb\n\nc\n" + EOL},
        TPrintCase{"CrLfBecomesAnEmptyLine", "a\r\nb", "", 1, "a\n\nb" + EOL},
        TPrintCase{"CarriageReturnInAnArgument", "Cannot read file:\r%s", "dir\rname", 1,
                   "Cannot read file:\ndir\nname" + EOL},
        TPrintCase{"OtherBytesUnchanged", "%s", std::string("\t\x01\x7F \n", 5), 0,
                   std::string("\t\x01\x7F \n", 5)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Print, OpenLineIsContinuedByTheNextPrint) {
  TConsoleCapture Console;
  Print("%d) \"%s\"... ", {1, "Standard TStringList"}, 0);
  Print("%dms", {int64_t{11011000000}}, 1);
  EXPECT_EQ(Console.Written(), "1) \"Standard TStringList\"... 11011000000ms" + EOL);
}

// Windows turns the text from the ANSI code page into the console's OEM code
// page; Linux has no such pair and passes every byte on.
TEST(Print, TextIsInTheConsolesCodePage) {
#ifdef _WIN32
  if (GetACP() != 1252 || GetOEMCP() != 437)
    GTEST_SKIP() << "the bytes expected are those of code pages 1252 and 437";
  const std::string Expected = "caf\x82 \x8E";  // e acute and A diaeresis in code page 437
#else
  const std::string Expected = "caf\xE9 \xC4";
#endif
  TConsoleCapture Console;
  Print("%s", {std::string("caf\xE9 \xC4")}, 0);
  EXPECT_EQ(Console.Written(), Expected);
}

TEST(Print, LeavesTheCallersArgumentsUnchanged) {
  const std::string Fmt = "%s\r";
  const std::string Arg = "x\ry";
  {
    TConsoleCapture Console;
    Print(Fmt, {Arg}, 1);
  }
  EXPECT_EQ(Fmt, "%s\r");
  EXPECT_EQ(Arg, "x\ry");
}

TEST(Print, AFormatErrorRaisesAndWritesNothing) {
  TConsoleCapture Console;
  EXPECT_THROW(Print("%d", {}, 1), EConvertError);
  std::fflush(stdout);
  EXPECT_EQ(Console.Written(), "");
}

}  // namespace
