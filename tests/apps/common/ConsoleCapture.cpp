#include "ConsoleCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

template <typename T>
T Check(T R, const char* What) {
  if (R < 0) throw std::runtime_error(std::string("TConsoleCapture: ") + What + " failed");
  return R;
}

// An unnamed file in the temporary folder, open for reading and writing.
int AnonymousFile() {
  const char* Dir = std::getenv("TMPDIR");
  return Check(::open(Dir != nullptr && *Dir != '\0' ? Dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC,
                      0600),
               "open O_TMPFILE");
}

std::string ReadFrom(int Fd, off_t Offset) {
  std::string Text;
  char Buf[4096];
  for (;;) {
    const ssize_t N = Check(::pread(Fd, Buf, sizeof Buf, Offset), "pread");
    if (N == 0) return Text;
    Text.append(Buf, static_cast<size_t>(N));
    Offset += N;
  }
}

}  // namespace

TConsoleCapture::TConsoleCapture(const std::string& Input) {
  std::fflush(stdout);
  FOut = AnonymousFile();
  FIn = AnonymousFile();
  Check(::pwrite(FIn, Input.data(), Input.size(), 0), "pwrite");
  FSavedOut = Check(::dup(1), "dup");
  FSavedIn = Check(::dup(0), "dup");
  Check(::dup2(FOut, 1), "dup2");
  Check(::dup2(FIn, 0), "dup2");
  std::clearerr(stdin);
}

TConsoleCapture::~TConsoleCapture() {
  std::fflush(stdout);
  std::fflush(stdin);  // drops input that stdio buffered from the capture file
  ::dup2(FSavedOut, 1);
  ::dup2(FSavedIn, 0);
  std::clearerr(stdin);
  ::close(FSavedOut);
  ::close(FSavedIn);
  ::close(FOut);
  ::close(FIn);
}

std::string TConsoleCapture::Written() const { return ReadFrom(FOut, 0); }

std::string TConsoleCapture::UnreadInput() {
  // For a seekable input, flushing stdin moves the file offset back to the
  // first byte that stdio has not handed out.
  std::fflush(stdin);
  const off_t Pos = Check(::lseek(0, 0, SEEK_CUR), "lseek");
  return ReadFrom(0, Pos);
}
