// A program of someone else's that takes Brimsels in. It has macros of its own
// (TRUE, FALSE and PAGE_SIZE, as <curses.h> or a system header brings them),
// names of its own at global scope that the library also has (Exception,
// DWORD, HANDLE, Format, FileExists), and headers of its own named like the
// library's sources (lib/PageBlock.h, platform/SysUtils.h) ahead on the
// include path. On Windows it includes <windows.h> first, with min and max as
// macros. It writes a file through the C++ face and through TCachedFileWriter,
// reads both back through the face, and prints what it found.
//   consumer FOLDER
#ifdef _WIN32
#include <windows.h>
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define PAGE_SIZE 4096

#include "lib/PageBlock.h"
#include "platform/SysUtils.h"

#include <Brimsels/Brimsels.h>
#include <Brimsels/stream/Stream.h>

#include <cstdio>
#include <string>
#include <string_view>

static_assert(TRUE == 1 && FALSE == 0 && PAGE_SIZE == 4096, "the program's macros are its own");

struct Exception {
  std::string Text;
};

#ifndef _WIN32
// On Windows these are <windows.h>'s; elsewhere they are the program's own.
using DWORD = unsigned long long;
using HANDLE = const char*;
#endif

// The same signatures as the library's, at global scope: a library that
// defined them there would clash at link time or take the program's.
std::string Format(const std::string& Fmt, int Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Fmt.c_str(), Value);
  return Text;
}

bool FileExists(const std::string& FileName) {
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (F == nullptr) return false;
  std::fclose(F);
  return true;
}

namespace {

// The lines of a file through the face, and the sum of their numbers.
void ReadBack(const std::string& FileName, long long& Lines, long long& Sum) {
  Lines = 0;
  Sum = 0;
  for (std::string_view Line : Brimsels::lines(FileName, Brimsels::line_end::any)) {
    ++Lines;
    long long N = 0;
    for (char C : Line) {
      if (C < '0' || C > '9') throw Exception{"not a number: " + std::string(Line)};
      N = N * 10 + (C - '0');
    }
    Sum += N;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer FOLDER\n");
    return 2;
  }
  const std::string Face = std::string(argv[1]) + "/face.txt";
  const std::string Raw = std::string(argv[1]) + "/raw.txt";
  try {
    // 100000 lines through the face's writer: several blocks.
    Brimsels::writer Writer(Face);
    for (int N = 1; N <= 100000; ++N) Writer.write(Format("%d\n", N));
    Writer.close();

    // The same lines with CR LF through the raw writer.
    Brimsels::TCachedFileWriter Out;
    Out.Open(Raw, true);
    try {
      for (int N = 1; N <= 100000; ++N) {
        const std::string Line = Format("%d\r\n", N);
        Out.Write(Line.data(), static_cast<int32_t>(Line.size()));
      }
    } catch (...) {
      Out.Done();
      throw;
    }
    Out.Done();

    if (!FileExists(Face) || !FileExists(Raw)) throw Exception{"a file is missing"};
    long long Lines = 0;
    long long Sum = 0;
    for (const std::string& Name : {Face, Raw}) {
      ReadBack(Name, Lines, Sum);
      std::printf("%s: %lld lines, sum %lld\n", Name == Face ? "face" : "raw", Lines, Sum);
    }
    const OwnPageBlock Block{OwnSysUtilsVersion()};
    std::printf("own names: %d %d %d %d\n", static_cast<int>(sizeof(DWORD)), static_cast<int>(sizeof(HANDLE)),
                TRUE + FALSE, Block.Pages);
  } catch (const Exception& E) {
    std::fprintf(stderr, "consumer: %s\n", E.Text.c_str());
    return 1;
  } catch (const Brimsels::Exception& E) {
    std::fprintf(stderr, "consumer: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
