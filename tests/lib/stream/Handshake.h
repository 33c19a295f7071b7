// A writer that hands its pieces over one at a time: each piece that asks
// for it is followed only once the reader has reported every byte up to its
// end (Took). A reader that keeps bytes back would keep the writer waiting
// for ever, so the writer gives up after a long while (far longer than any
// delivery takes), closes its end so that the reader meets the end of the
// data, and the test fails on Late rather than hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TPiece {
  std::string Text;
  bool Wait;  // wait for the reader to report every byte so far
};

class THandshake {
 public:
  void Took(size_t Bytes) {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FTaken += Bytes;
    FChanged.notify_all();
  }
  // Pieces written by Write, the end by Close, in a thread of its own.
  void Feed(std::vector<TPiece> Pieces, std::function<bool(const std::string&)> Write, std::function<void()> Close) {
    FThread = std::thread([this, Pieces = std::move(Pieces), Write = std::move(Write), Close = std::move(Close)] {
      size_t Sent = 0;
      for (const TPiece& Piece : Pieces) {
        if (!Write(Piece.Text)) break;
        Sent += Piece.Text.size();
        if (Piece.Wait && !WaitFor(Sent)) {
          Late = true;
          break;
        }
      }
      Close();
    });
  }
  ~THandshake() { Join(); }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  bool Late = false;  // a piece was not handed over in time (read after Join)

 private:
  bool WaitFor(size_t Bytes) {
    std::unique_lock<std::mutex> Lock(FMutex);
    return FChanged.wait_for(Lock, std::chrono::seconds(20), [&] { return FTaken >= Bytes; });
  }
  std::mutex FMutex;
  std::condition_variable FChanged;
  size_t FTaken = 0;
  std::thread FThread;
};

// Lines written one at a time, a line split over two writes, two lines in
// one write, an empty line, and a last line without a line end.
inline std::vector<TPiece> HandshakeLines() {
  return {{"first\n", true}, {"second line\n", true}, {"spl", false}, {"it\n", true},
          {"two\nin one\n", true}, {"\n", true}, {"last", false}};
}
inline const std::vector<std::string> kHandshakeLines = {"first", "second line", "split", "two", "in one", "", "last"};
