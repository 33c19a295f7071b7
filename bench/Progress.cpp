/*
 * Redraws one terminal line in place: Show returns to the left margin, writes the text and erases
 * what a longer earlier text left behind. Shown remembers that a line is up, which is what lets
 * Clear stay silent otherwise.
 */
#include "bench/Progress.h"

#include <unistd.h>

namespace {
// Back to the left margin, and erase to the end of the line.
constexpr const char* Rewind = "\r";
constexpr const char* EraseToEnd = "\x1b[K";
}  // namespace

bool ProgressWanted(int Fd, bool Quiet) { return !Quiet && isatty(Fd) == 1; }

std::string ProgressText(int32_t Round, int32_t Rounds, const char* Job, size_t Step, size_t Count,
                         const std::string& Name) {
  return "round " + std::to_string(Round) + " of " + std::to_string(Rounds) + ", " + Job + " " +
         std::to_string(Step) + " of " + std::to_string(Count) + ": " + Name;
}

void TProgress::Show(const std::string& Text) {
  if (!Enabled) return;
  std::fprintf(Stream, "%sbrimbench: %s%s", Rewind, Text.c_str(), EraseToEnd);
  // The text has no newline, so without a flush it could stay in the buffer.
  std::fflush(Stream);
  Shown = true;
}

void TProgress::Clear() {
  if (!Shown) return;
  std::fprintf(Stream, "%s%s", Rewind, EraseToEnd);
  std::fflush(Stream);
  Shown = false;
}
