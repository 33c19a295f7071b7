/*
 * Checks the RTL-style file routines against real files in temporary folders: opening, creating,
 * transfers, seeks, existence questions and name handling. Open and create tests read back what
 * the handle was opened with through QueryHandleInfo, so the mapping of modes is checked apart
 * from its effect. Failures are judged by the return value and, where a code is promised, by
 * GetLastError straight after the call. Leaks are found by comparing the process's handle count
 * before and after long loops. Cases that depend on POSIX behaviour are skipped or compiled out on
 * Windows.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/HandleCount.h"
#include "support/Platform.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ FileOpen modes

struct TModeCase {
  uint32_t Mode;
  // What the opener itself may do, as the GENERIC_ flags that CreateFile takes.
  DWORD Access;
  // What other openers may still do while the handle is open; 0 shuts them all out.
  DWORD Share;
};

// GoogleTest finds this overload by the argument's type and uses it to name the parameter in its
// output instead of dumping the struct's bytes.
void PrintTo(const TModeCase& C, std::ostream* Os) { *Os << "mode " << C.Mode; }

class FileOpenMode : public ::testing::TestWithParam<TModeCase> {};

// The file must exist beforehand, because FileOpen uses OPEN_EXISTING and creates nothing.
TEST_P(FileOpenMode, MapsToAccessAndShareOfCreateFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("f.txt");
  WriteWholeFile(Name, "abc");
  const HANDLE H = FileOpen(Name, GetParam().Mode);
  ASSERT_TRUE(HandleIsFile(H)) << SysErrorMessage(GetLastError());
  TCreateFileCall Info;
  ASSERT_TRUE(QueryHandleInfo(H, Info));
  EXPECT_EQ(Info.FileName, Name);
  EXPECT_EQ(Info.DesiredAccess, GetParam().Access);
  EXPECT_EQ(Info.ShareMode, GetParam().Share);
  EXPECT_EQ(Info.CreationDisposition, OPEN_EXISTING);
  FileClose(H);
}

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
// Also expected for a mode that names no sharing at all, as the first three cases below show.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The fmShareDeny modes say what others may not do, the FILE_SHARE_ flags what they may, so the
// two are complements: fmShareDenyWrite leaves FILE_SHARE_READ, and fmShareDenyRead leaves
// FILE_SHARE_WRITE.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileOpenMode,
    ::testing::Values(TModeCase{fmOpenRead, GENERIC_READ, kShareAll},
                      TModeCase{fmOpenWrite, GENERIC_WRITE, kShareAll},
                      TModeCase{fmOpenReadWrite, kRW, kShareAll},
                      TModeCase{fmOpenRead | fmShareExclusive, GENERIC_READ, 0},
                      TModeCase{fmOpenRead | fmShareDenyWrite, GENERIC_READ, FILE_SHARE_READ},
                      TModeCase{fmOpenRead | fmShareDenyRead, GENERIC_READ, FILE_SHARE_WRITE},
                      TModeCase{fmOpenRead | fmShareDenyNone, GENERIC_READ, kShareAll},
                      TModeCase{fmOpenReadWrite | fmShareExclusive, kRW, 0}));

TEST(FileOpen, RefusesModesThatNameNoValueAndMissingFiles) {
  TTempDir Dir;
  const std::string Name = Dir.File("f.txt");
  WriteWholeFile(Name, "abc");
  // The first value is wrong in its low four bits, the other two in the four bits above, so
  // neither the access part nor the sharing part may go unchecked. The file exists, so the refusal
  // can only be due to the mode.
  for (const uint32_t Bad : {0x0003u, 0x0050u, 0x00F0u}) {
    EXPECT_EQ(FileOpen(Name, Bad), INVALID_HANDLE_VALUE) << Bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << Bad;
  }
  EXPECT_EQ(FileOpen(Dir.File("missing.txt"), fmOpenRead), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileCreate, TruncatesAndOpensExclusivelyForReadAndWrite) {
  TTempDir Dir;
  const std::string Name = Dir.File("f.txt");
  WriteWholeFile(Name, "old content");
  const HANDLE H = FileCreate(Name);
  ASSERT_TRUE(HandleIsFile(H));
  TCreateFileCall Info;
  ASSERT_TRUE(QueryHandleInfo(H, Info));
  EXPECT_EQ(Info.DesiredAccess, kRW);
  EXPECT_EQ(Info.ShareMode, 0u);
  EXPECT_EQ(Info.CreationDisposition, CREATE_ALWAYS);
  EXPECT_EQ(FileWrite(H, "new", 3), 3);
  // This open would share everything, so the violation comes from the first handle, whose share
  // mode is 0.
  EXPECT_EQ(FileOpen(Name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  FileClose(H);
  // Three bytes are left of the eleven in "old content"; without truncation the tail of the old
  // text would follow "new".
  EXPECT_EQ(ReadWholeFile(Name), "new");
}

// ------------------------------------------------------------ transfers and seeks

TEST(FileReadWrite, RoundTripAndRefuseNegativeCounts) {
  TTempDir Dir;
  const HANDLE H = FileCreate(Dir.File("f.bin"));
  ASSERT_TRUE(HandleIsFile(H));
  EXPECT_EQ(FileWrite(H, "0123456789", 10), 10);
  // The refused write must leave the file at 10 bytes; the seek from the end further down relies
  // on that length.
  EXPECT_EQ(FileWrite(H, "x", -1), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The last argument is the origin: 0 is the start, 1 the current position, 2 the end.
  EXPECT_EQ(FileSeek(H, 2, 0), 2);
  char Buf[16] = {};
  EXPECT_EQ(FileRead(H, Buf, 4), 4);
  EXPECT_EQ(std::string(Buf, 4), "2345");
  EXPECT_EQ(FileRead(H, Buf, -1), -1);
  // 10 - 3 = 7 from the end, then one forward gives 8, which leaves 2 of the 10 bytes for the read
  // that asks for 16.
  EXPECT_EQ(FileSeek(H, -3, 2), 7);
  EXPECT_EQ(FileSeek(H, 1, 1), 8);
  EXPECT_EQ(FileRead(H, Buf, 16), 2) << "a read at the end gives what is left";
  // At the end of the file a read gives 0, which is not the -1 of a failure.
  EXPECT_EQ(FileRead(H, Buf, 16), 0);
  FileClose(H);
}

TEST(FileSeek, CarriesSixtyFourBitPositionsAndReportsFailure) {
  TTempDir Dir;
  const HANDLE H = FileCreate(Dir.File("f.bin"));
  ASSERT_TRUE(HandleIsFile(H));
  // Positions past 4 GiB, one of them with a low half that looks like the
  // failure value of SetFilePointer.
  for (const int64_t Pos : {int64_t{5} << 30, int64_t{0x1FFFFFFFF}, int64_t{0xFFFFFFFF}}) {
    EXPECT_EQ(FileSeek(H, Pos, 0), Pos);
    // A move by 0 from the current position asks where the file stands, so the full 64 bits must
    // have reached the system and not just the return value. For 5 << 30 the high half is 1 and
    // the low half 0x40000000.
    EXPECT_EQ(FileSeek(H, 0, 1), Pos);
  }
  EXPECT_EQ(FileSeek(H, -1, 0), -1);
  // Origin 3 is none of the three known ones, so the call is refused even though the distance is
  // 0.
  EXPECT_EQ(FileSeek(H, 0, 3), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  FileClose(H);
}

// ------------------------------------------------------------ names

TEST(FileExists, OnlyForFilesThatAreNoDirectories) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file.txt"), "x");
  fs::create_directory(Dir.File("dir"));
  WriteWholeFile(Dir.File("held.txt"), "x");
  // Opened sharing nothing: the attributes are still there for the asking.
  const HANDLE Held = FileOpen(Dir.File("held.txt"), fmOpenReadWrite | fmShareExclusive);
  ASSERT_TRUE(HandleIsFile(Held));

  EXPECT_TRUE(FileExists(Dir.File("file.txt")));
  EXPECT_TRUE(FileExists(Dir.File("held.txt"))) << "a file another opener holds still exists";
  EXPECT_FALSE(FileExists(Dir.File("dir")));
  EXPECT_FALSE(FileExists(Dir.Path()));
  EXPECT_FALSE(FileExists(Dir.File("missing.txt")));
  EXPECT_FALSE(FileExists(Dir.File("dir/missing.txt")));
  EXPECT_FALSE(FileExists(""));
  FileClose(Held);
}

// Asking for a name's attributes (and so whether a file exists) leaves no
// handle open, whatever the name is: thousands of questions in a row, of a
// file, a folder, a missing file, one in a missing folder and a file another
// opener holds, leave the process's count as it was. So does a question
// whose answer the system cannot give once the name is open (Linux: the
// fstat of an O_PATH descriptor failing).
TEST(FileExists, ThousandsOfQuestionsLeaveNoHandleOpen) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("file.txt"), "x");
  fs::create_directory(Dir.File("dir"));
  WriteWholeFile(Dir.File("held.txt"), "x");
  const HANDLE Held = FileOpen(Dir.File("held.txt"), fmOpenReadWrite | fmShareExclusive);
  ASSERT_TRUE(HandleIsFile(Held));
  struct TName {
    std::string Name;
    DWORD Attributes;  // INVALID_FILE_ATTRIBUTES: none
  };
  const TName Names[] = {
      {Dir.File("file.txt"), FILE_ATTRIBUTE_NORMAL},
      {Dir.File("held.txt"), FILE_ATTRIBUTE_NORMAL},
      {Dir.File("dir"), FILE_ATTRIBUTE_DIRECTORY},
      {Dir.File("missing.txt"), INVALID_FILE_ATTRIBUTES},
      {Dir.File("nofolder/missing.txt"), INVALID_FILE_ATTRIBUTES},
  };
  // Counted after Held is opened and before it is closed, so that handle is in both counts and
  // cancels out.
  const int64_t Before = OpenHandleCount();
  ASSERT_GT(Before, 0) << "the system tells no count of handles";
  for (int Round = 0; Round < 1000; ++Round) {
    for (const TName& N : Names) {
      // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
      // out before that bit is tested; otherwise a missing file would pass for a folder.
      const DWORD Attributes = GetFileAttributesA(N.Name.c_str());
      // Windows adds bits of its own (archive) to a file's attributes.
      const bool Directory = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      ASSERT_EQ(Attributes == INVALID_FILE_ATTRIBUTES, N.Attributes == INVALID_FILE_ATTRIBUTES) << N.Name;
      ASSERT_EQ(Directory, N.Attributes == FILE_ATTRIBUTE_DIRECTORY) << N.Name;
      ASSERT_EQ(FileExists(N.Name), N.Attributes == FILE_ATTRIBUTE_NORMAL) << N.Name;
    }
  }
  // The loop asks 1000 rounds of 5 names in 2 ways, 10000 questions, so even one handle lost per
  // round would put the count off by 1000.
  EXPECT_EQ(OpenHandleCount(), Before);
#ifndef _WIN32
  {
    // The fault lasts only for this block, so the handles are counted again after it is lifted.
    sys::ScopedFault Fault({sys::Op::Fstat, 1, EIO, 0, 1000});
    for (int Round = 0; Round < 1000; ++Round) ASSERT_FALSE(FileExists(Dir.File("file.txt")));
  }
  EXPECT_EQ(OpenHandleCount(), Before);
#endif
  FileClose(Held);
}

TEST(FileExists, FollowsLinksAndNeedsNoPermissionOnTheFile) {
  BRIMSELS_SKIP_ON_WINDOWS("symbolic links take a privilege on Windows (wine makes none), and a file "
                           "without permission bits is a POSIX notion");
  TTempDir Dir;
  WriteWholeFile(Dir.File("file.txt"), "x");
  fs::create_symlink(Dir.File("nowhere"), Dir.File("dangling"));
  fs::create_symlink(Dir.File("file.txt"), Dir.File("link"));
  fs::create_directory_symlink(Dir.Path(), Dir.File("dirlink"));
  WriteWholeFile(Dir.File("locked.txt"), "x");
  // Taking the permission bits away blocks opening the file for reading, but looking up its
  // attributes needs only search permission on the folder.
  fs::permissions(Dir.File("locked.txt"), fs::perms::none);

  EXPECT_TRUE(FileExists(Dir.File("link")));
  EXPECT_TRUE(FileExists(Dir.File("locked.txt"))) << "a file that cannot be read still exists";
  EXPECT_FALSE(FileExists(Dir.File("dangling")));
  // The link is followed to a folder, so the answer is the same as for the folder itself.
  EXPECT_FALSE(FileExists(Dir.File("dirlink")));
}

// Slash, backslash and colon all separate, on either platform, and the last one of any kind
// decides: "a\b/c:d.txt" is cut at the colon. A name that ends in a separator has an empty file
// part.
TEST(ExtractFileName, IsThePartAfterTheLastSeparator) {
  const std::pair<std::string, std::string> Cases[] = {
      {"1.txt", "1.txt"},
      {"/tmp/work/correct_file.txt", "correct_file.txt"},
      {"C:\\work\\1.txt", "1.txt"},
      {"C:1.txt", "1.txt"},
      {"a\\b/c:d.txt", "d.txt"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& [Name, Part] : Cases) EXPECT_EQ(ExtractFileName(Name), Part) << Name;
}

TEST(ExpandFileName, TakesRelativeNamesFromTheCurrentDirectory) {
  // The system's own form of the names: a drive and back slashes on Windows.
  const fs::path Here = fs::current_path();
  EXPECT_EQ(ExpandFileName("x.txt"), (Here / "x.txt").string());
  const std::string Absolute = (Here.root_path() / "abs" / "x.txt").string();
  EXPECT_EQ(ExpandFileName(Absolute), Absolute);
}

TEST(ExpandFileName, NameLongerThanTheFirstBufferIsAskedForAgain) {
  BRIMSELS_SKIP_ON_WINDOWS("the ANSI GetFullPathNameA gives no name past MAX_PATH characters, which the "
                           "first buffer always holds");
  // Longer than the 255 bytes Linux allows for one file name, which does no harm here because the
  // name is only expanded and no file is opened.
  const std::string Long(400, 'n');
  EXPECT_EQ(ExpandFileName(Long), (fs::current_path() / Long).string());
}

}  // namespace
