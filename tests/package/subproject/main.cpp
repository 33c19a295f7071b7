// app FILE: writes platform_lines_to_write() numbered lines through the C++
// face of Brimsels, reads them back through lines() and prints what it read.
#include "platform.h"

// A program that also builds for Windows may have Win32 names of its own as
// macros; the face's headers declare none of them.
#define ERROR_SUCCESS 0
#define INVALID_HANDLE_VALUE ((void*)-1)
#define GENERIC_READ 0x80000000u
#define CREATE_ALWAYS 2
#define FILE_SHARE_READ 1
#define TRUE 1
#define FALSE 0
#define HANDLE void*
#define DWORD unsigned long
#include <Brimsels/stream/Stream.h>

// The library's version, from a unit that includes its chief header.
const char* brimsels_version();

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: app FILE\n");
    return 2;
  }
  const int Count = platform_lines_to_write();
  try {
    Brimsels::writer Out(argv[1]);
    for (int N = 1; N <= Count; ++N) Out.write_line("line " + std::to_string(N));
    Out.close();
    long long Lines = 0;
    long long Sum = 0;
    for (std::string_view Line : Brimsels::lines(argv[1])) {
      ++Lines;
      Sum += std::stoll(std::string(Line.substr(5)));
    }
    std::printf("Brimsels %s: %lld lines, sum %lld\n", brimsels_version(), Lines, Sum);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "app: %s\n", E.what());
    return 1;
  }
  return 0;
}
