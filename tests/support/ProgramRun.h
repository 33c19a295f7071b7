// Runs a built program for an end-to-end test: in a chosen folder, with
// standard input at its end, standard error kept apart.
#pragma once

#include <string>

struct TProgramRun {
  std::string Output;  // standard output, each "... <digits>ms" shown as "... #ms"
  // The exit status; -1 when the program did not exit normally or could not
  // be started. On Windows a crash ends a program with its exception code
  // (0xC0000005 and the like) as the status, and Signal stays 0.
  int Status = -1;
  int Signal = 0;  // Linux: the signal that ended it, if one did
};

// Args is appended to the command line as it stands (a leading blank included).
// Each platform starts the program its own way (support/<platform>/ProgramLaunch.cpp).
TProgramRun RunProgramIn(const std::string& Exe, const std::string& Dir, const std::string& Args);

// Output with every "... <digits>ms" at a line end shown as "... #ms".
std::string MaskTimes(const std::string& Output);

// Writes the benchmarks' reference data to FileName, without the library:
// 22,000 passes of 1 to 1000, each number followed by CR LF.
bool MakeReferenceFile(const std::string& FileName);

// True when the file First holds exactly the first bytes of Whole.
bool IsPrefixOf(const std::string& First, const std::string& Whole);
