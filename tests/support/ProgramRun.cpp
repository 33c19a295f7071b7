#include "support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

// Every "... <digits>ms\n" (the digits maybe signed) as "... #ms\n". Written
// out by hand: std::regex draws a false -Wmaybe-uninitialized from g++ 12
// under the sanitizers.
std::string MaskTimes(const std::string& S) {
  std::string Out;
  size_t I = 0;
  for (;;) {
    const size_t Dots = S.find("... ", I);
    if (Dots == std::string::npos) break;
    size_t J = Dots + 4;
    if (J < S.size() && S[J] == '-') ++J;
    const size_t Digits = J;
    while (J < S.size() && S[J] >= '0' && S[J] <= '9') ++J;
    const bool Time = J > Digits && S.compare(J, 3, "ms\n") == 0;
    Out.append(S, I, Dots + 4 - I);
    if (Time) {
      Out += "#ms\n";
      I = J + 3;
    } else {
      I = Dots + 4;
    }
  }
  Out.append(S, I, std::string::npos);
  return Out;
}

}  // namespace

TProgramRun RunProgramIn(const std::string& Exe, const std::string& Dir, const std::string& Args) {
  TProgramRun Run;
  const std::string Command = "cd " + Quoted(Dir) + " && exec " + Quoted(Exe) + Args + " </dev/null";
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Run;
  char Chunk[4096];
  size_t Got;
  while ((Got = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0) Run.Output.append(Chunk, Got);
  const int Status = pclose(Pipe);
  if (WIFEXITED(Status)) Run.Status = WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) Run.Signal = WTERMSIG(Status);
  Run.Output = MaskTimes(Run.Output);
  return Run;
}

bool MakeReferenceFile(const std::string& FileName) {
  const std::string Make =
      "awk 'BEGIN{ORS=\"\\r\\n\"; for(p=0;p<22000;p++) for(i=1;i<=1000;i++) print i}' > " + Quoted(FileName);
  return std::system(Make.c_str()) == 0;
}

bool IsPrefixOf(const std::string& First, const std::string& Whole) {
  std::error_code Ec;
  const auto Size = std::filesystem::file_size(First, Ec);
  if (Ec) return false;
  const std::string Cmp = "cmp -s -n " + std::to_string(Size) + " " + Quoted(First) + " " + Quoted(Whole);
  return Size <= std::filesystem::file_size(Whole, Ec) && std::system(Cmp.c_str()) == 0;
}
