/*
 * Forks, runs Body in the child and brings its string back through a pipe, then sorts the wait
 * status into an exit code or a signal.
 */
#include "support/linux/ChildReport.h"
#include "support/linux/EndChild.h"

#include <sys/wait.h>
#include <unistd.h>

TChildReport ReportFromChild(const std::function<std::string()>& Body) {
  TChildReport Result;
  int Pipe[2];
  if (pipe(Pipe) != 0) return Result;
  const pid_t Child = fork();
  if (Child < 0) {
    close(Pipe[0]);
    close(Pipe[1]);
    return Result;
  }
  if (Child == 0) {
    close(Pipe[0]);
    const std::string Report = Body();
    const ssize_t Put = write(Pipe[1], Report.data(), Report.size());
    EndChild(Put == static_cast<ssize_t>(Report.size()) ? 0 : 1);
  }
  // While the parent holds a write end, the read loop never meets end of file. Reading comes
  // before waitpid because a child with more to write than the pipe holds would block.
  close(Pipe[1]);
  char Chunk[512];
  ssize_t Got;
  while ((Got = read(Pipe[0], Chunk, sizeof Chunk)) > 0) Result.Report.append(Chunk, static_cast<size_t>(Got));
  close(Pipe[0]);
  int Status = 0;
  if (waitpid(Child, &Status, 0) != Child) return Result;
  Result.Exited = WIFEXITED(Status);
  if (Result.Exited) Result.Status = WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) Result.Signal = WTERMSIG(Status);
  return Result;
}
