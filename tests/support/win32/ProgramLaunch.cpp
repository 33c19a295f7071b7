#include <windows.h>

#include <string>

#include "support/ProgramRun.h"

namespace {

// A path as CMake gives it to a cross build ("/work/..."): wine shows the
// Linux root as drive Z:. A Windows path passes unchanged.
std::string WindowsPath(const std::string& Path) {
  std::string P = Path;
  if (!P.empty() && P[0] == '/') P = "Z:" + P;
  for (char& C : P)
    if (C == '/') C = '\\';
  return P;
}

}  // namespace

TProgramRun RunProgramIn(const std::string& Exe, const std::string& Dir, const std::string& Args) {
  TProgramRun Run;
  SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE ReadEnd = nullptr;
  HANDLE WriteEnd = nullptr;
  if (!CreatePipe(&ReadEnd, &WriteEnd, &Inherit, 0)) return Run;
  SetHandleInformation(ReadEnd, HANDLE_FLAG_INHERIT, 0);
  // Standard input at its end, as </dev/null gives it on Linux.
  HANDLE Nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, OPEN_EXISTING, 0,
                           nullptr);

  STARTUPINFOA Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdInput = Nul;
  Start.hStdOutput = WriteEnd;
  Start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION Process{};
  const std::string Program = WindowsPath(Exe);
  std::string CommandLine = "\"" + Program + "\"" + Args;
  const std::string Folder = WindowsPath(Dir);
  const BOOL Started = CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Folder.c_str(), &Start, &Process);
  const DWORD StartError = GetLastError();
  CloseHandle(WriteEnd);  // the child holds its own copy; the read below ends when it exits
  if (Nul != INVALID_HANDLE_VALUE) CloseHandle(Nul);
  if (!Started) {
    // Said in place of the output, so that the test's comparison shows why.
    Run.Output = "cannot start " + Program + " in " + Folder + ": error " + std::to_string(StartError);
    CloseHandle(ReadEnd);
    return Run;
  }
  char Chunk[4096];
  DWORD Got = 0;
  while (ReadFile(ReadEnd, Chunk, sizeof Chunk, &Got, nullptr) && Got > 0) Run.Output.append(Chunk, Got);
  CloseHandle(ReadEnd);
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Code = 0;
  if (GetExitCodeProcess(Process.hProcess, &Code)) Run.Status = static_cast<int>(Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  Run.Output = MaskTimes(Run.Output);
  return Run;
}
