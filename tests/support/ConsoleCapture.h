// Runs code with standard output going to a temporary file and standard input
// coming from one, so a test can read back exactly what was written and how
// much of the input was consumed. Both files are binary on Windows too, so
// what the programs write arrives byte for byte (their CR LF line ends and
// the bare line feeds inside a message alike).
#pragma once

#include <string>

class TConsoleCapture final {
 public:
  explicit TConsoleCapture(const std::string& Input = "");
  ~TConsoleCapture();  // restores both streams
  TConsoleCapture(const TConsoleCapture&) = delete;
  TConsoleCapture& operator=(const TConsoleCapture&) = delete;

  // What has reached the file so far. stdout is not flushed first, so text
  // still held in its buffer does not show: this is how tests see a flush.
  std::string Written() const;

  // The input that standard input has not consumed yet; input buffered by
  // stdio but not handed out counts as not consumed.
  std::string UnreadInput();

 private:
  int FSavedOut = -1;
  int FSavedIn = -1;
  int FOut = -1;
  int FIn = -1;
};
