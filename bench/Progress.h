// The progress line of a run: which round and which contender is running, on
// standard error, rewritten in place. It is for a person at a terminal: a pipe
// or a file gets none (whoever reads those wants the report, not a stream of
// updates), and --quiet turns it off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Whether the progress line goes to the stream with descriptor Fd: only to a
// terminal, and never when Quiet.
bool ProgressWanted(int Fd, bool Quiet);

// "round 2 of 5, write 3 of 7: Fast CachedFileWriter"
std::string ProgressText(int32_t Round, int32_t Rounds, const char* Job, size_t Step, size_t Count,
                         const std::string& Name);

class TProgress final {
 public:
  TProgress(std::FILE* AStream, bool AEnabled) : Stream(AStream), Enabled(AEnabled) {}

  // Replaces the line shown with "brimbench: <Text>".
  void Show(const std::string& Text);
  // Takes the line away again, so that other output to the same terminal
  // starts at the left margin of an empty line; nothing when none is shown.
  void Clear();

 private:
  std::FILE* Stream;
  bool Enabled;
  bool Shown = false;
};
