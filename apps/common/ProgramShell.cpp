#include "apps/common/ProgramShell.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "apps/common/Print.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/Console.h>

using namespace Brimsels;

namespace {

// The readable name of a standard exception's most derived class.
std::string ClassNameOf(const std::exception& E) {
  const char* Mangled = typeid(E).name();
  int Status = 0;
  char* Demangled = abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status);
  std::string Name = Status == 0 && Demangled != nullptr ? Demangled : Mangled;
  std::free(Demangled);
  return Name;
}

void Report(const std::string& ClassName, const std::string& Message) {
  Print("%s: %s", {ClassName, Message}, 1);
}

// Reports the exception in flight; called from inside a catch block only.
void ReportCurrentException() {
  try {
    throw;
  } catch (const Exception& E) {
    Report(E.ClassName(), E.Message());
  } catch (const std::bad_alloc&) {
    Report("EOutOfMemory", "Out of memory");
  } catch (const std::exception& E) {
    Report(ClassNameOf(E), E.what());
  } catch (...) {
    Report("Exception", "Unknown exception");
  }
}

// Reads and discards one line of standard input; end of input ends it too.
void WaitForEnter() {
  int C;
  do {
    C = std::getchar();
  } while (C != EOF && C != '\n');
}

}  // namespace

int RunProgram(int argc, char** argv, void (*Body)()) noexcept {
  try {
    Body();
  } catch (...) {
    try {
      ReportCurrentException();
    } catch (...) {
      // The report itself failed (no memory left to format it): say so plainly.
      std::fputs("EOutOfMemory: Out of memory", ConsoleOut());
      std::fputs(sLineBreak, ConsoleOut());
      std::fflush(ConsoleOut());
    }
  }
  if (argc > 1 && std::strcmp(argv[1], "-nowait") == 0) return 0;
  try {
    Print("", {}, 1);
    Print("Press Enter to quit", {}, 0);
  } catch (...) {
    // Print raises only when it cannot allocate; the wait below still happens.
  }
  WaitForEnter();
  return 0;
}
