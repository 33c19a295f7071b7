/*
 * Runs a program through the shell and collects its standard output, passed through MaskTimes,
 * with its exit code or signal.
 */
#include <sys/wait.h>

#include <cstdio>

#include "support/ProgramRun.h"

namespace {

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

}  // namespace

TProgramRun RunProgramIn(const std::string& Exe, const std::string& Dir, const std::string& Args) {
  TProgramRun Run;
  // With exec the program replaces the shell, so pclose reports the program's own end, a killing
  // signal included.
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

