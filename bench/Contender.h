// One contender of a job: a name, what it is, and the routine that does the
// job once inside a child and checks its own result.
#pragma once

#include <string>
#include <vector>

#include "bench/ChildRun.h"

enum class TJobKind { Write, Read };

enum class TContenderRole {
  Library,  // one of the library's methods, which the targets are about
  Program,  // a program's method that does not use the library
  Peer,     // what a C++ user would pick instead
  Floor     // a bound that no contender can beat by much on this machine
};

struct TContender {
  TJobKind Job;
  TContenderRole Role;
  std::string Name;   // as printed; a library method keeps its program's label
  std::string Key;    // short name for the CSV
  bool MakesFile;     // a write contender whose file the parent checks against the reference
  // Runs in the child with the work folder as the current directory. A write
  // contender writes OutputName; the parent checks the file afterwards.
  TJobOutcome (*Run)(const std::string& OutputName);
  // When set, the parent's own check after the child (a write job's output, a
  // read job's file): "" when it passes.
  std::string (*Check)(const std::string& OutputName) = nullptr;
};

std::vector<TContender> WriteContenders();
std::vector<TContender> ReadContenders();

const char* RoleName(TContenderRole Role);
