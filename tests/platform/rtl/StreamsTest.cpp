#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <Brimsels/platform/Classes.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/FileHolders.h"
#include "support/Raised.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// What the fault seam counts and fails: the system calls write(2) and read(2)
// with errno values on Linux, WriteFile and ReadFile with Win32 codes on
// Windows (where there is no small disk to fill, so the seam's ERROR_DISK_FULL
// stands for a full one).
#ifdef _WIN32
constexpr sys::Op kWriteCall = sys::Op::WriteFile;
constexpr sys::Op kReadCall = sys::Op::ReadFile;
constexpr DWORD kDiskFull = ERROR_DISK_FULL;
#else
constexpr sys::Op kWriteCall = sys::Op::Write;
constexpr sys::Op kReadCall = sys::Op::Read;
constexpr int kDiskFull = ENOSPC;
#endif

// ------------------------------------------------------------ TFileStream

TEST(FileStream, CreateTruncatesAndSharesWithNoOne) {
  TTempDir Dir;
  const std::string Name = Dir.File("1.txt");
  WriteWholeFile(Name, "previous content");
  {
    TFileStream F(Name, fmCreate);
    TCreateFileCall Info;
    ASSERT_TRUE(QueryHandleInfo(F.Handle(), Info));
    EXPECT_EQ(Info.DesiredAccess, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(Info.ShareMode, 0u);
    EXPECT_EQ(Info.CreationDisposition, CREATE_ALWAYS);
    EXPECT_EQ(F.Size(), 0);
    EXPECT_FALSE(NobodyHolds(Name));
    EXPECT_EQ(F.Write("12", 2), 2);
  }
  EXPECT_TRUE(NobodyHolds(Name)) << "freeing the stream closes the file";
  EXPECT_EQ(ReadWholeFile(Name), "12");
}

TEST(FileStream, FailuresNameTheFileAsPassed) {
  TTempDir Dir;
  ASSERT_TRUE(std::filesystem::create_directory(Dir.File("1.txt")));
  const std::string Dirname = Dir.File("1.txt");
  const std::string Missing = Dir.File("missing.txt");
  const auto Create = [](const std::string& N) { TFileStream F(N, fmCreate); };
  const auto Open = [](const std::string& N) { TFileStream F(N, fmOpenRead | fmShareDenyNone); };
  EXPECT_EQ(Raised([&] { Create(Dirname); }), "EFCreateError: Cannot create file " + Dirname);
  EXPECT_EQ(Raised([&] { Open(Missing); }), "EFOpenError: Cannot open file " + Missing);
  EXPECT_EQ(Raised([&] { Open(Dirname); }), "EFOpenError: Cannot open file " + Dirname);
  try {
    Create(Dirname);
  } catch (const Exception& E) {
    EXPECT_STREQ(E.ClassName(), "EFCreateError");
  }
}

TEST(FileStream, EveryWriteIsOneWriteCall) {
  TTempDir Dir;
  const std::string Name = Dir.File("1.txt");
  TFileStream F(Name, fmCreate);
  sys::ResetCallCounts();
  for (int I = 0; I < 1000; ++I) EXPECT_EQ(F.Write("1000\r\n", 6), 6);
  EXPECT_EQ(sys::CallCount(kWriteCall), 1000u);
  EXPECT_EQ(F.Write("", 0), 0);
  EXPECT_EQ(F.Position(), 6000);
  EXPECT_EQ(F.Size(), 6000);
  EXPECT_EQ(F.Position(), 6000) << "Size keeps the position";
}

TEST(FileStream, AFailedWriteCountsZeroAndTheNextOneGoesOn) {
  TTempDir Dir;
  const std::string Name = Dir.File("1.txt");
  {
    TFileStream F(Name, fmCreate);
    ASSERT_EQ(F.Write("ab", 2), 2);
    {
      sys::ScopedFault Full({kWriteCall, 1, kDiskFull});
      EXPECT_EQ(F.Write("cd", 2), 0);
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_EQ(F.Write("ef", 2), 2);
  }
  EXPECT_EQ(ReadWholeFile(Name), "abef");
}

TEST(FileStream, OpenForReadingLetsOthersReadAndWrite) {
  TTempDir Dir;
  const std::string Name = Dir.File("correct_file.txt");
  WriteWholeFile(Name, "1\r\n2\r\n3\r\n");
  TFileStream Reader(Name, fmOpenRead | fmShareDenyNone);
  TFileStream Writer(Name, fmOpenWrite | fmShareDenyNone);
  const int64_t Size = Reader.Size();
  ASSERT_EQ(Size, 9);
  char Buf[16] = {};
  sys::ResetCallCounts();
  EXPECT_EQ(Reader.Read(Buf, static_cast<int32_t>(Size)), 9);
  EXPECT_EQ(sys::CallCount(kReadCall), 1u);
  EXPECT_EQ(std::string(Buf, 9), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(Reader.Read(Buf, 16), 0);
  EXPECT_EQ(Reader.Write("x", 1), 0) << "a stream opened for reading cannot write";
}

// ------------------------------------------------------------ TMemoryStream

TEST(MemoryStream, AppendsIntoOneContiguousBlock) {
  TMemoryStream M;
  std::string Expected;
  for (int I = 1; I <= 200000; ++I) {
    const std::string Line = std::to_string(I % 1000 + 1) + "\r\n";
    ASSERT_EQ(M.Write(Line.data(), static_cast<int32_t>(Line.size())), static_cast<int32_t>(Line.size()));
    Expected += Line;
  }
  // Every short length, each piece of distinct bytes, so a copy that drops,
  // repeats or misplaces a byte shows.
  for (int32_t Len = 1; Len <= 40; ++Len) {
    std::string Piece;
    for (int32_t I = 0; I < Len; ++I) Piece += static_cast<char>('A' + (Len + I) % 58);
    ASSERT_EQ(M.Write(Piece.data(), Len), Len);
    Expected += Piece;
  }
  ASSERT_EQ(M.Size(), static_cast<int64_t>(Expected.size()));
  EXPECT_EQ(std::string(static_cast<char*>(M.Memory()), Expected.size()), Expected);
  EXPECT_EQ(M.Position(), M.Size());
  EXPECT_EQ(M.Write("x", 0), 0);
  EXPECT_EQ(M.Write("x", -1), 0);
  EXPECT_EQ(M.Size(), static_cast<int64_t>(Expected.size()));
}

TEST(MemoryStream, SeeksReadsAndOverwrites) {
  TMemoryStream M;
  ASSERT_EQ(M.Write("0123456789", 10), 10);
  EXPECT_EQ(M.Seek(-4, soFromEnd), 6);
  char Buf[8] = {};
  EXPECT_EQ(M.Read(Buf, 8), 4);
  EXPECT_EQ(std::string(Buf, 4), "6789");
  EXPECT_EQ(M.Read(Buf, 8), 0);
  EXPECT_EQ(M.Seek(2, soFromBeginning), 2);
  EXPECT_EQ(M.Write("ab", 2), 2);
  EXPECT_EQ(M.Size(), 10) << "an overwrite inside the content does not grow it";
  EXPECT_EQ(std::string(static_cast<char*>(M.Memory()), 10), "01ab456789");
  // A seek before the start fails and keeps the position.
  EXPECT_EQ(M.Seek(-5, soFromCurrent), -1);
  EXPECT_EQ(M.Position(), 4);
  // A write after a seek past the end fills the gap with zeros.
  EXPECT_EQ(M.Seek(3, soFromEnd), 13);
  EXPECT_EQ(M.Write("z", 1), 1);
  EXPECT_EQ(std::string(static_cast<char*>(M.Memory()), 14), std::string("01ab456789\0\0\0z", 14));
}

// The gap must be zeroed by the stream itself, not found zero in memory fresh
// from the system. Blocks of the size a new stream starts with are dirtied and
// given back first, each kept apart from the next by a small live block so
// that the allocator neither merges them nor returns them to the system, and
// the stream's block is then one of them. Gaps both inside the first block and
// across a growth are read back, through Read as well as through Memory().
TEST(MemoryStream, GapAfterASeekPastTheEndReadsAsZerosOverDirtyMemory) {
  constexpr size_t kBlock = 64 * 1024;
  constexpr int kBlocks = 8;
  void* Dirty[kBlocks];
  void* Spacers[kBlocks];
  for (int I = 0; I < kBlocks; ++I) {
    Dirty[I] = std::malloc(kBlock);
    Spacers[I] = std::malloc(64);
    ASSERT_TRUE(Dirty[I] != nullptr && Spacers[I] != nullptr);
    std::memset(Dirty[I], 0xA5, kBlock);
  }
  for (void* P : Dirty) std::free(P);

  struct TGap {
    int64_t Written;  // bytes before the seek
    int64_t Gap;      // bytes skipped
  };
  for (const TGap& G : {TGap{10, 1000}, TGap{60000, 100000}}) {
    SCOPED_TRACE(testing::Message() << G.Written << " then a gap of " << G.Gap);
    TMemoryStream M;
    const std::string Head(static_cast<size_t>(G.Written), 'h');
    ASSERT_EQ(M.Write(Head.data(), static_cast<int32_t>(G.Written)), G.Written);
    ASSERT_EQ(M.Seek(G.Gap, soFromCurrent), G.Written + G.Gap);
    ASSERT_EQ(M.Write("z", 1), 1);
    ASSERT_EQ(M.Size(), G.Written + G.Gap + 1);
    const std::string Expected = Head + std::string(static_cast<size_t>(G.Gap), '\0') + "z";
    EXPECT_TRUE(std::string(static_cast<char*>(M.Memory()), Expected.size()) == Expected);
    std::string Back(Expected.size(), 'x');
    ASSERT_EQ(M.Seek(0, soFromBeginning), 0);
    ASSERT_EQ(M.Read(Back.data(), static_cast<int32_t>(Back.size())), static_cast<int32_t>(Back.size()));
    EXPECT_TRUE(Back == Expected);
  }
  for (void* P : Spacers) std::free(P);
}

TEST(MemoryStream, GrowthFailureRaisesAndKeepsTheContent) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an impossible allocation instead of failing it";
#endif
  TMemoryStream M;
  ASSERT_EQ(M.Write("abc", 3), 3);
  ASSERT_EQ(M.Seek(int64_t{1} << 50, soFromBeginning), int64_t{1} << 50);  // 1 PiB
  try {
    M.Write("x", 1);
    ADD_FAILURE() << "the write went through";
  } catch (const EStreamError& E) {
    EXPECT_STREQ(E.ClassName(), "EStreamError");
    EXPECT_EQ(E.Message(), "Out of memory while expanding memory stream");
  }
  EXPECT_EQ(M.Size(), 3);
  EXPECT_EQ(std::string(static_cast<char*>(M.Memory()), 3), "abc");
  // Past the largest position there is nothing to grow to.
  ASSERT_EQ(M.Seek(INT64_MAX, soFromBeginning), INT64_MAX);
  EXPECT_THROW(M.Write("x", 1), EStreamError);
}

TEST(MemoryStream, SaveToFileIsOneWriteOfTheWholeContent) {
  TTempDir Dir;
  const std::string Name = Dir.File("2.txt");
  WriteWholeFile(Name, std::string(5000000, 'o'));  // longer than the new content
  TMemoryStream M;
  std::string Expected;
  for (int I = 0; I < 100000; ++I) Expected += std::to_string(I) + "\r\n";
  M.Write(Expected.data(), static_cast<int32_t>(Expected.size()));
  M.Seek(0, soFromBeginning);  // the position does not matter
  sys::ResetCallCounts();
  M.SaveToFile(Name);
  EXPECT_EQ(sys::CallCount(kWriteCall), 1u);
  EXPECT_EQ(ReadWholeFile(Name), Expected);
  EXPECT_TRUE(NobodyHolds(Name));
}

TEST(MemoryStream, SaveToFileOfNothingMakesAnEmptyFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("2.txt");
  WriteWholeFile(Name, "old");
  TMemoryStream M;
  M.SaveToFile(Name);
  EXPECT_EQ(ReadWholeFile(Name), "");
}

TEST(MemoryStream, ShortSaveRaisesWriteErrorWithoutWritingAnythingTwice) {
  TTempDir Dir;
  const std::string Name = Dir.File("2.txt");
  const std::string Content(300000, 'd');
  TMemoryStream M;
  M.Write(Content.data(), static_cast<int32_t>(Content.size()));
  {
    // The disk fills up after the first 1000 bytes: the first write call comes
    // back short, and the call that the Linux back end makes for the rest
    // fails as a full disk (a WriteFile on Windows just reports the short count).
    sys::ScopedFault Short({kWriteCall, 1, 0, static_cast<int64_t>(Content.size()) - 1000});
    sys::ArmFault({kWriteCall, 2, kDiskFull});
    try {
      M.SaveToFile(Name);
      ADD_FAILURE() << "the short save was not reported";
    } catch (const EWriteError& E) {
      EXPECT_STREQ(E.ClassName(), "EWriteError");
      EXPECT_EQ(E.Message(), "Stream write error");
    }
  }
  EXPECT_EQ(ReadWholeFile(Name), std::string(1000, 'd'));
  EXPECT_TRUE(NobodyHolds(Name)) << "the file is closed on the error path";
}

TEST(MemoryStream, SaveToFileThatCannotBeCreatedRaisesCreateError) {
  TTempDir Dir;
  ASSERT_TRUE(std::filesystem::create_directory(Dir.File("2.txt")));
  TMemoryStream M;
  M.Write("x", 1);
  EXPECT_THROW(M.SaveToFile(Dir.File("2.txt")), EFCreateError);
}

}  // namespace
