// A program built with -fsanitize=thread against a library built without it:
// eight threads each write a file through a writer (the I/O threads and the
// page-block cache hand blocks between threads), then eight read them back.
// ThreadSanitizer must report nothing and the run must not crawl. Built and
// run by scripts/tsan.sh; exits 0 when every file holds its bytes.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <Brimsels/stream/Stream.h>

int main(int argc, char** argv) {
  const std::string Dir = argc > 1 ? argv[1] : "/tmp";
  constexpr int kThreads = 8;
  constexpr int kLines = 100000;
  std::vector<int> Bad(kThreads, 0);
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T) {
    Threads.emplace_back([&, T] {
      Brimsels::writer W(Dir + "/eight-writers-" + std::to_string(T));
      std::string Line(99, static_cast<char>('a' + T));
      for (int I = 0; I < kLines; ++I) W.write_line(Line);
      W.close();
    });
  }
  for (std::thread& T : Threads) T.join();
  Threads.clear();
  for (int T = 0; T < kThreads; ++T) {
    Threads.emplace_back([&, T] {
      int Lines = 0;
      for (std::string_view Line : Brimsels::lines(Dir + "/eight-writers-" + std::to_string(T)))
        Lines += Line.size() == 99 && Line[0] == 'a' + T;
      Bad[T] = Lines != kLines;
    });
  }
  for (std::thread& T : Threads) T.join();
  for (int T = 0; T < kThreads; ++T) {
    std::remove((Dir + "/eight-writers-" + std::to_string(T)).c_str());
    if (Bad[T] != 0) {
      std::fprintf(stderr, "file %d does not hold its lines\n", T);
      return 1;
    }
  }
  return 0;
}
