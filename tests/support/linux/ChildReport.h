// Runs a piece of a test in a forked child (to set a process limit there, say)
// and brings back the text it reports.
#pragma once

#include <functional>
#include <string>

struct TChildReport {
  std::string Report;  // what Body returned
  bool Exited = false; // the child exited normally (it was not killed)
  int Status = -1;     // its exit status: 0 once the whole report was passed on
  int Signal = 0;      // the signal that killed it, if one did
};

// Body runs in the child only, which then ends with _exit; nothing it does
// reaches the parent but the report.
TChildReport ReportFromChild(const std::function<std::string()>& Body);
