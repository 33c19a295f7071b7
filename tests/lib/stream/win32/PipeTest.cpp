// A named pipe through the face on Windows: its writer (a thread) pauses
// between pieces, so that reads come back short long before the end; the
// face gives every byte in both modes, and the library's reader refuses the
// pipe at Open.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/stream/Stream.h>

using namespace Brimsels;

namespace {

using Brimsels::mode;

std::string NumberedLines() {
  std::string Text;
  for (int I = 1; I <= 100000; ++I) Text += std::to_string(I) + "\n";
  return Text;
}

// The server end of a pipe of this name that writes Text in pieces, with a
// pause after each of the first few, once a client has connected.
class TPipeWriter {
 public:
  TPipeWriter(const std::string& Name, const std::string& Text) {
    FPipe = CreateNamedPipeA(Name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                             nullptr);
    FMade = FPipe != INVALID_HANDLE_VALUE;
    if (!FMade) return;
    FThread = std::thread([this, Text] {
      if (!ConnectNamedPipe(FPipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      size_t At = 0;
      int Pieces = 0;
      while (At < Text.size()) {
        const DWORD Size = static_cast<DWORD>(std::min<size_t>(7000, Text.size() - At));
        DWORD Written = 0;
        if (!WriteFile(FPipe, Text.data() + At, Size, &Written, nullptr)) break;
        At += Written;
        if (Pieces++ < 4) Sleep(20);
      }
      // Waits until the reader has taken every byte; closing the pipe then
      // is the end of its data.
      FlushFileBuffers(FPipe);
      CloseHandle(FPipe);
      FPipe = INVALID_HANDLE_VALUE;
    });
  }
  ~TPipeWriter() {
    if (FThread.joinable()) FThread.join();
    if (FPipe != INVALID_HANDLE_VALUE) CloseHandle(FPipe);
  }
  bool Made() const { return FMade; }

 private:
  HANDLE FPipe = INVALID_HANDLE_VALUE;
  bool FMade = false;
  std::thread FThread;
};

std::string PipeName(const char* Which) {
  return std::string("\\\\.\\pipe\\brimsels-face-") + Which + "-" + std::to_string(GetCurrentProcessId());
}

TEST(StreamPipeTest, ANamedPipeGivesEveryByteInBothModes) {
  const std::string Text = NumberedLines();
  for (const mode Mode : {mode::async, mode::sync}) {
    SCOPED_TRACE(Mode == mode::async ? "async" : "sync");
    const std::string Name = PipeName(Mode == mode::async ? "async" : "sync");
    TPipeWriter Writer(Name, Text);
    ASSERT_TRUE(Writer.Made()) << GetLastError();
    std::string Got;
    size_t Lines = 0;
    try {
      for (std::string_view Line : Brimsels::lines(Brimsels::reader(Name, Mode))) {
        Got.append(Line);
        Got += '\n';
        ++Lines;
      }
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
    EXPECT_EQ(Lines, 100000u);
    EXPECT_TRUE(Got == Text) << Got.size() << " bytes of " << Text.size();
  }
}

TEST(StreamPipeTest, TheLibrarysReaderRefusesAPipeAtOpen) {
  const std::string Name = PipeName("raw");
  TPipeWriter Writer(Name, "1\n2\n");
  ASSERT_TRUE(Writer.Made());
  TCachedFileReader Reader;
  try {
    Reader.Open(Name, true);
    Reader.Done();
    ADD_FAILURE() << "the pipe was opened";
  } catch (const EBrimsel& E) {
    EXPECT_EQ(E.Message(), "Cannot read file, because it is no disk file:\r" + Name);
  }
}

}  // namespace
