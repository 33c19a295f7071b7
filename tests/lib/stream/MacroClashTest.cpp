// A program that defines Win32 names of its own (code that also builds for
// Windows often does) before it includes the face: the face's headers
// declare none of them, and on Windows do not include <windows.h>.
#define ERROR_SUCCESS 0
#define INVALID_HANDLE_VALUE ((void*)-1)
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_SHARE_READ 1
#define FILE_FLAG_OVERLAPPED 0x40000000
#define TRUE 1
#define FALSE 0
#define HANDLE void*
#define DWORD unsigned long
#define BOOL int
#define OVERLAPPED struct my_overlapped
#define ReadFile my_read_file
#define WriteFile my_write_file
#define CloseHandle my_close_handle
#define GetLastError my_get_last_error

#include <Brimsels/stream/Stream.h>

#if defined(_WINDOWS_) || defined(_WINDOWS_H) || defined(_WINBASE_)
#error "the face's headers brought in <windows.h>"
#endif

#include <string>

namespace {
// Written and read back here, where the macros hold.
std::string RoundTrip(const std::string& Name) {
  {
    Brimsels::writer W(Name);
    W.write_line("TRUE");
    W.write_int(ERROR_SUCCESS);
    W.close();
  }
  std::string Got;
  for (std::string_view Line : Brimsels::lines(Name)) Got.append(Line).append("|");
  return Got;
}
}  // namespace

#undef ERROR_SUCCESS
#undef INVALID_HANDLE_VALUE
#undef GENERIC_READ
#undef GENERIC_WRITE
#undef CREATE_ALWAYS
#undef OPEN_EXISTING
#undef FILE_SHARE_READ
#undef FILE_FLAG_OVERLAPPED
#undef TRUE
#undef FALSE
#undef HANDLE
#undef DWORD
#undef BOOL
#undef OVERLAPPED
#undef ReadFile
#undef WriteFile
#undef CloseHandle
#undef GetLastError

#include <gtest/gtest.h>

#include "support/TempDir.h"

TEST(MacroClashTest, TheFaceBuildsAndWorksUnderAProgramsWin32Macros) {
  const TTempDir Dir;
  EXPECT_EQ(RoundTrip(Dir.File("macros.txt")), "TRUE|0|");
}
