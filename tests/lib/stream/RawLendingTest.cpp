// raw() lends the library's object at the place the face has reached, and
// never one that would close a file of the caller's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Stream.h>
#include "support/TempDir.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Brimsels;

namespace {

// After k lines through the face, the lent reader's data begins with the
// first byte of line k + 1, and what it leaves is where the face goes on.
TEST(RawLendingTest, TheReaderIsLentWhereTheFaceStopped) {
  const TTempDir Dir;
  const std::string Name = Dir.File("lent.txt");
  std::ofstream(Name, std::ios::binary) << "ab\ncd\nef\ngh\n";
  const struct {
    size_t Taken;
    const char* Lent;  // what the lent reader holds
    const char* Rest;  // the lines behind the byte the caller takes, each ended by '|'
  } Cases[] = {{1, "cd\nef\ngh\n", "d|ef|gh|"}, {2, "ef\ngh\n", "f|gh|"}, {3, "gh\n", "h|"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE("lines taken: " + std::to_string(C.Taken));
    reader R(Name);
    size_t Taken = 0;
    for (std::string_view Line : lines(R, line_end::lf)) {
      static_cast<void>(Line);
      if (++Taken == C.Taken) break;
    }
    {
      const raw_reader Raw = R.raw();
      ASSERT_EQ(static_cast<size_t>(Raw->Remaining), std::string_view(C.Lent).size());
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(Raw->Cursor), static_cast<size_t>(Raw->Remaining)),
                C.Lent);
      Raw->Cursor += 1;  // one byte taken by the caller
      Raw->Remaining -= 1;
    }
    std::string Rest;
    for (std::string_view Line : lines(R, line_end::lf)) Rest.append(Line).append("|");
    EXPECT_EQ(Rest, C.Rest);
  }
}

// A reader or a writer of a file of the caller's lends nothing: the library's
// object would close that file.
TEST(RawLendingTest, NothingIsLentOfACallersFile) {
  const TTempDir Dir;
  const std::string Name = Dir.File("callers.txt");
  std::ofstream(Name, std::ios::binary) << "line\n";
  std::FILE* File = std::fopen(Name.c_str(), "r+b");
  ASSERT_NE(File, nullptr);
#ifdef _WIN32
  const native_file Callers(reinterpret_cast<void*>(_get_osfhandle(_fileno(File))));
#else
  const native_file Callers(fileno(File));
#endif
  {
    reader R(Callers);
    try {
      (void)R.raw();
      ADD_FAILURE() << "the reader of the caller's file was lent";
    } catch (const file_error& E) {
      EXPECT_EQ(E.code(), std::errc::bad_file_descriptor) << E.what();
    }
    R.close();
  }
  {
    writer W(Callers);
    try {
      (void)W.raw();
      ADD_FAILURE() << "the writer of the caller's file was lent";
    } catch (const file_error& E) {
      EXPECT_EQ(E.code(), std::errc::bad_file_descriptor) << E.what();
    }
    W.close();
  }
  EXPECT_EQ(std::fclose(File), 0);  // still the caller's, and open
}

}  // namespace
