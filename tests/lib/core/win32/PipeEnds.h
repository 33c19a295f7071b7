// The two ends of a named pipe, for requests that stay in flight until the
// test lets them end: the client end is opened for overlapped reads through
// CreateFileA (so that the seam sees it), and the server end writes to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <Brimsels/platform/Win32.h>

class TPipeEnds final {
 public:
  // Name tells the pipes of one test program apart.
  explicit TPipeEnds(const char* Name) {
    std::string Full = "\\\\.\\pipe\\brimsels-";
    Full += Name;
    Full += '-';
    Full += std::to_string(GetCurrentProcessId());
    Server = CreateNamedPipeA(Full.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                              nullptr);
    EXPECT_NE(Server, INVALID_HANDLE_VALUE) << GetLastError();
    Client = CreateFileA(Full.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_TRUE(Brimsels::HandleIsFile(Client)) << GetLastError();
  }
  ~TPipeEnds() {
    if (Brimsels::HandleIsFile(Client)) CloseHandle(Client);
    if (Server != INVALID_HANDLE_VALUE) CloseHandle(Server);
  }
  TPipeEnds(const TPipeEnds&) = delete;
  TPipeEnds& operator=(const TPipeEnds&) = delete;

  bool Ready() const { return Server != INVALID_HANDLE_VALUE && Brimsels::HandleIsFile(Client); }

  // The server end writes five bytes, which end a read in flight.
  void Feed() const {
    DWORD Done = 0;
    EXPECT_TRUE(WriteFile(Server, "hello", 5, &Done, nullptr)) << GetLastError();
  }

  HANDLE Server = INVALID_HANDLE_VALUE;
  HANDLE Client = INVALID_HANDLE_VALUE;
};
