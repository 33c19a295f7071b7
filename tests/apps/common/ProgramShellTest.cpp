/*
 * Runs RunProgram in-process with console input and output redirected, then compares the printed
 * text, the input left over and the returned status. RunShell does this for every test: it builds
 * the argument array, captures the console around the call and returns the results in a TRun. One
 * table of cases varies the arguments to see when the final prompt appears; the other varies what
 * the body throws to see how it is reported. The expected status is 0 throughout, even after an
 * exception.
 */
#include "apps/common/ProgramShell.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/Print.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/Console.h>
#include "support/Platform.h"
#include "support/ConsoleCapture.h"

using namespace Brimsels;

namespace {

// Line ends are the platform's; a line break inside a message is a line feed.
const std::string EOL = kLineEnd;
// The leading line end leaves a blank line after finished output, and none follows the text. It is
// built from EOL, so it must stay below it: constants in one source file are initialized in order
// of definition.
const std::string kPrompt = EOL + "Press Enter to quit";

struct TRun {
  std::string Output;
  std::string UnreadInput;
  int Status;
};

// Args is taken by value because argv needs writable strings, and the pointers stay valid only
// while that vector is alive and unchanged.
TRun RunShell(std::vector<std::string> Args, void (*Body)(), const std::string& Input) {
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  // The closing null follows the C convention for argv and is not counted in the size passed on.
  Argv.push_back(nullptr);
  TConsoleCapture Console(Input);
  TRun R;
  R.Status = RunProgram(static_cast<int>(Args.size()), Argv.data(), Body);
  R.Output = Console.Written();
  // Has to be read while Console is still alive, since the remaining input belongs to the capture.
  R.UnreadInput = Console.UnreadInput();
  return R;
}

void Banner() { Print("Banner", {}, 1); }

// ------------------------------------------------------------ the final prompt

struct TPromptCase {
  const char* Name;
  std::vector<std::string> Args;
  bool Prompts;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TPromptCase& C, std::ostream* Os) { *Os << C.Name; }

class ProgramShellPrompt : public ::testing::TestWithParam<TPromptCase> {};

// Two input lines are supplied so that the remainder shows how much was consumed: with a prompt
// "second line" is left, without one both lines are.
TEST_P(ProgramShellPrompt, OnlyAnExactFirstNowaitSuppressesIt) {
  const TPromptCase& C = GetParam();
  // Enter gives the platform's line end.
  const TRun R = RunShell(C.Args, Banner, "first line" + EOL + "second line" + EOL);
  EXPECT_EQ(R.Status, 0);
  if (C.Prompts) {
    EXPECT_EQ(R.Output, "Banner" + EOL + kPrompt);
    EXPECT_EQ(R.UnreadInput, "second line" + EOL) << "exactly one line is read";
  } else {
    EXPECT_EQ(R.Output, "Banner" + EOL);
    EXPECT_EQ(R.UnreadInput, "first line" + EOL + "second line" + EOL) << "nothing is read";
  }
}

// The switch counts only as argument 1, in lower case and in full: {"prog", "x", "-nowait"} still
// prompts, while {"prog", "-nowait", "x"} does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramShellPrompt,
    ::testing::Values(TPromptCase{"NoArgument", {"prog"}, true},
                      TPromptCase{"Capitals", {"prog", "-NOWAIT"}, true},
                      TPromptCase{"Longer", {"prog", "-nowaitx"}, true},
                      TPromptCase{"Empty", {"prog", ""}, true},
                      TPromptCase{"SecondArgument", {"prog", "x", "-nowait"}, true},
                      TPromptCase{"FirstArgument", {"prog", "-nowait"}, false},
                      TPromptCase{"FirstOfTwo", {"prog", "-nowait", "x"}, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Neither input holds a line end, so the wait must finish at end of input; the partial line is
// consumed as well.
TEST(ProgramShell, EndOfInputCountsAsTheLine) {
  for (const std::string Input : {"", "no line end"}) {
    const TRun R = RunShell({"prog"}, Banner, Input);
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Output, "Banner" + EOL + kPrompt);
    EXPECT_EQ(R.UnreadInput, "");
  }
}

// ------------------------------------------------------------ exception report

struct TReportCase {
  const char* Name;
  void (*Body)();
  std::string Output;  // with "-nowait"
};

void PrintTo(const TReportCase& C, std::ostream* Os) { *Os << C.Name; }

class ProgramShellReport : public ::testing::TestWithParam<TReportCase> {};

TEST_P(ProgramShellReport, OneLineWithClassNameAndMessage) {
  const TRun R = RunShell({"prog", "-nowait"}, GetParam().Body, "");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Output, GetParam().Output);
}

// The bodies are lambdas without captures, which is what lets them convert to the plain function
// pointer in TReportCase.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramShellReport,
    ::testing::Values(
        // the report continues a line left open, and the rest of the body is skipped
        TReportCase{"ContinuesAnOpenLine",
                    [] {
                      Print("1.txt - \"Standard TFileStream writer\"... ", {}, 0);
                      throw EFCreateError("Cannot create file 1.txt");
                      Print("never", {}, 1);
                    },
                    "1.txt - \"Standard TFileStream writer\"... EFCreateError: Cannot create file "
                    "1.txt" + EOL},
        TReportCase{"BaseClass", [] { throw Exception("Cannot read file:\rx.txt"); },
                    "Exception: Cannot read file:\nx.txt" + EOL},
        TReportCase{"DerivedClass", [] { throw EConvertError("'' is not a valid integer value"); },
                    "EConvertError: '' is not a valid integer value" + EOL},
        TReportCase{"OSError", [] { throw EOSError(5, "System Error. Code: 5.\rAccess denied"); },
                    "EOSError: System Error. Code: 5.\nAccess denied" + EOL},
        TReportCase{"BadAlloc", [] { throw std::bad_alloc(); }, "EOutOfMemory: Out of memory" + EOL},
        TReportCase{"StandardException", [] { throw std::out_of_range("index 7"); },
                    "std::out_of_range: index 7" + EOL},
        TReportCase{"AnythingElse", [] { throw 42; }, "Exception: Unknown exception" + EOL}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Without "-nowait" an exception does not skip the prompt; the single line feed supplied as input
// answers it.
TEST(ProgramShell, ReportIsFollowedByThePrompt) {
  const TRun R = RunShell(
      {"prog"}, [] { throw EStreamError("Out of memory while expanding memory stream"); }, "\n");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Output, "EStreamError: Out of memory while expanding memory stream" + EOL + kPrompt);
}

}  // namespace
