#include "support/ConsoleCapture.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

template <typename T>
T Check(T R, const char* What) {
  if (R < 0) throw std::runtime_error(std::string("TConsoleCapture: ") + What + " failed");
  return R;
}

#ifdef _WIN32

// A file in the temporary folder that goes with its last descriptor
// (_O_TEMPORARY), binary so that the C library changes no byte either way.
int AnonymousFile() {
  char Dir[MAX_PATH + 1];
  char Name[MAX_PATH + 1];
  if (GetTempPathA(sizeof Dir, Dir) == 0 || GetTempFileNameA(Dir, "cap", 0, Name) == 0)
    throw std::runtime_error("TConsoleCapture: no temporary file name");
  return Check(::_open(Name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY | _O_NOINHERIT), "_open");
}

// A duplicate shares its file position with the original, and standard
// output writes at the position of the capture file: a read from Offset puts
// the position back where it was. Windows has no pread.
std::string ReadFrom(int Fd, int64_t Offset) {
  const int64_t Saved = Check(::_lseeki64(Fd, 0, SEEK_CUR), "_lseeki64");
  Check(::_lseeki64(Fd, Offset, SEEK_SET), "_lseeki64");
  std::string Text;
  char Buf[4096];
  for (;;) {
    const int N = ::_read(Fd, Buf, sizeof Buf);
    if (N <= 0) {
      Check(::_lseeki64(Fd, Saved, SEEK_SET), "_lseeki64");
      Check(N, "_read");
      return Text;
    }
    Text.append(Buf, static_cast<size_t>(N));
  }
}

// Where the next byte that stdin hands out lies in its file. The C library
// of Windows does not move the file position back on fflush of an input
// stream, but ftell counts the bytes it has buffered.
int64_t UnreadInputStart() { return Check(static_cast<int64_t>(std::ftell(stdin)), "ftell"); }

void PutInput(int Fd, const std::string& Input) {
  if (::_write(Fd, Input.data(), static_cast<unsigned>(Input.size())) != static_cast<int>(Input.size()))
    throw std::runtime_error("TConsoleCapture: _write failed");
  Check(::_lseeki64(Fd, 0, SEEK_SET), "_lseeki64");
}

#else

// An unnamed file in the temporary folder, open for reading and writing.
int AnonymousFile() {
  const char* Dir = std::getenv("TMPDIR");
  return Check(::open(Dir != nullptr && *Dir != '\0' ? Dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600),
               "open O_TMPFILE");
}

std::string ReadFrom(int Fd, int64_t Offset) {
  std::string Text;
  char Buf[4096];
  for (;;) {
    const ssize_t N = Check(::pread(Fd, Buf, sizeof Buf, Offset), "pread");
    if (N == 0) return Text;
    Text.append(Buf, static_cast<size_t>(N));
    Offset += N;
  }
}

// For a seekable input, flushing stdin moves the file offset back to the
// first byte that stdio has not handed out. (ftell is no help here: stdio
// may answer it from an offset it cached for an earlier capture's file.)
int64_t UnreadInputStart() {
  std::fflush(stdin);
  return Check(static_cast<int64_t>(::lseek(0, 0, SEEK_CUR)), "lseek");
}

void PutInput(int Fd, const std::string& Input) { Check(::pwrite(Fd, Input.data(), Input.size(), 0), "pwrite"); }

#endif

}  // namespace

TConsoleCapture::TConsoleCapture(const std::string& Input) {
  std::fflush(stdout);
  FOut = AnonymousFile();
  FIn = AnonymousFile();
  PutInput(FIn, Input);
  // A duplicate takes its original's mode on Windows too, so fds 0 and 1
  // become binary with the capture files and text again when restored.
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

std::string TConsoleCapture::UnreadInput() { return ReadFrom(0, UnreadInputStart()); }
