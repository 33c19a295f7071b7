#include "bench/ChildRun.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <alloca.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "bench/WriteFully.h"
#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

void TJobOutcome::SetDetail(const std::string& Text) {
  const size_t N = Text.size() < sizeof(Detail) - 1 ? Text.size() : sizeof(Detail) - 1;
  std::memcpy(Detail, Text.data(), N);
  Detail[N] = '\0';
}

namespace {

// Reads until Size bytes or the end of the pipe; returns the count read.
size_t ReadAll(int Fd, void* Data, size_t Size) {
  char* P = static_cast<char*>(Data);
  size_t Got = 0;
  while (Got < Size) {
    const ssize_t N = read(Fd, P + Got, Size - Got);
    if (N < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (N == 0) break;
    Got += static_cast<size_t>(N);
  }
  return Got;
}

// How far the next child moves its stack down before the job, in steps of
// 64 bytes up to a page. A forked child has its parent's address layout, so
// without this every child of one run would place the job's locals (a writer
// object among them) at the same offsets within a page, and the run would
// measure that one placement. Placement matters: with address randomisation
// off (setarch -R), four 7-round runs gave the C++ face's writer::write 92 to
// 105 ms without the shift and 71 to 85 ms with it. With a placement of its
// own per child, a median of rounds is one over placements.
uint32_t NextStackShift() {
  static uint64_t State = 0x9E3779B97F4A7C15ull;
  State += 0x9E3779B97F4A7C15ull;
  uint64_t Z = State;
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((Z ^ (Z >> 31)) % 64) * 64;
}

// What a child sends back: the job's outcome and the child's ru_maxrss when
// it began (the parent's pages it was forked with).
struct TChildReport {
  TJobOutcome Outcome;
  int64_t StartKiB = 0;
};

int64_t OwnMaxRssKiB() {
  rusage Usage{};
  return getrusage(RUSAGE_SELF, &Usage) == 0 ? Usage.ru_maxrss : 0;
}

[[noreturn]] void ChildMain(int Fd, const std::function<TJobOutcome()>& Job, uint32_t StackShift) {
  TChildReport Report;
  Report.StartKiB = OwnMaxRssKiB();
  // The pad lives until _exit, below every frame the job makes.
  volatile char* const Pad = static_cast<volatile char*>(alloca(StackShift + 1));
  Pad[0] = 0;
  TJobOutcome& Outcome = Report.Outcome;
  try {
    Outcome = Job();
  } catch (const Exception& E) {
    Outcome = TJobOutcome{};
    Outcome.SetDetail(std::string(E.ClassName()) + ": " + E.Message());
  } catch (const std::exception& E) {
    Outcome = TJobOutcome{};
    Outcome.SetDetail(std::string("exception: ") + E.what());
  } catch (...) {
    Outcome = TJobOutcome{};
    Outcome.SetDetail("unknown exception");
  }
  // _exit: the parent's atexit handlers and stdio buffers are not the child's.
  _exit(WriteFully(Fd, &Report, sizeof(Report)) ? 0 : 3);
}

}  // namespace

TChildResult RunInChild(const std::function<TJobOutcome()>& Job) {
  TChildResult Result;
  int Fds[2];
  if (pipe2(Fds, O_CLOEXEC) != 0) {
    Result.Outcome.SetDetail(std::string("pipe: ") + std::strerror(errno));
    return Result;
  }
  std::fflush(nullptr);
  const uint32_t StackShift = NextStackShift();
  const pid_t Pid = fork();
  if (Pid < 0) {
    Result.Outcome.SetDetail(std::string("fork: ") + std::strerror(errno));
    close(Fds[0]);
    close(Fds[1]);
    return Result;
  }
  if (Pid == 0) {
    close(Fds[0]);
    ChildMain(Fds[1], Job, StackShift);
  }
  close(Fds[1]);
  TChildReport Report;
  const size_t Got = ReadAll(Fds[0], &Report, sizeof(Report));
  close(Fds[0]);

  int Status = 0;
  rusage Usage{};
  while (wait4(Pid, &Status, 0, &Usage) < 0) {
    if (errno != EINTR) {
      Result.Outcome.SetDetail(std::string("wait4: ") + std::strerror(errno));
      return Result;
    }
  }
  Result.PeakKiB = Usage.ru_maxrss;
  if (WIFSIGNALED(Status)) {
    Result.Outcome.SetDetail(std::string("killed by signal ") + strsignal(WTERMSIG(Status)));
  } else if (Got != sizeof(Report) || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Result.Outcome.SetDetail("the child reported nothing");
  } else {
    Result.Outcome = Report.Outcome;
    Result.PeakKiB -= Report.StartKiB;
  }
  return Result;
}
