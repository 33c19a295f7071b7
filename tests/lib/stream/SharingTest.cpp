// Files other programs hold, through the face, on both platforms (the Linux
// back end keeps Windows' share modes): a log that its program still has open
// for writing is read as far as it has come, a file the face reads may be
// written, removed or renamed meanwhile, and a file the face writes may be
// read, never written, by others. The library's own classes keep their
// narrower sharing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/stream/Stream.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// Another program's handle on a file, opened with the access and sharing given.
class TOtherHandle final {
 public:
  TOtherHandle(const std::string& Name, DWORD Access, DWORD Share, DWORD Disposition = OPEN_ALWAYS)
      : FHandle(CreateFileA(Name.c_str(), Access, Share, nullptr, Disposition, 0, 0)),
        FCode(HandleIsFile(FHandle) ? 0 : GetLastError()) {}
  ~TOtherHandle() {
    if (HandleIsFile(FHandle)) CloseHandle(FHandle);
  }
  TOtherHandle(const TOtherHandle&) = delete;
  TOtherHandle& operator=(const TOtherHandle&) = delete;

  bool Open() const { return HandleIsFile(FHandle); }
  DWORD Code() const { return FCode; }
  void Write(const std::string& Text) {
    DWORD Done = 0;
    ASSERT_TRUE(WriteFile(FHandle, Text.data(), static_cast<DWORD>(Text.size()), &Done, nullptr));
    ASSERT_EQ(Done, Text.size());
  }

 private:
  const HANDLE FHandle;
  const DWORD FCode;
};

std::vector<std::string> LinesOf(const std::string& Name, std::error_code& Ec) {
  std::vector<std::string> Out;
  auto Range = lines(Name, line_end::crlf, Ec);
  for (const std::string_view L : Range) Out.emplace_back(L);
  if (!Ec) Ec = Range.error();
  return Out;
}

// The log's program writes on while the log is read, twice over; as loggers
// share it (reading only) and as some do (reading and writing).
TEST(FaceSharing, LogHeldOpenForWritingIsReadThroughLines) {
  for (const DWORD LoggerShares : {FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
    SCOPED_TRACE(testing::Message() << "the logger shares " << LoggerShares);
    TTempDir Dir;
    const std::string Log = Dir.File("app.log");
    TOtherHandle Logger(Log, GENERIC_WRITE, LoggerShares);
    ASSERT_TRUE(Logger.Open()) << Logger.Code();
    Logger.Write("started\r\nworking\r\n");
    std::error_code Ec;
    EXPECT_EQ(LinesOf(Log, Ec), (std::vector<std::string>{"started", "working"}));
    EXPECT_FALSE(Ec) << Ec.message();
    Logger.Write("done\r\n");
    EXPECT_EQ(LinesOf(Log, Ec), (std::vector<std::string>{"started", "working", "done"}));
    EXPECT_FALSE(Ec) << Ec.message();
    // The library's own reader shares reading only, and is kept out.
    TCachedFileReader Raw;
    EXPECT_THROW(Raw.Open(Log, false), Exception);
  }
}

// While the face reads a file, another program may write it, and remove it
// (its data stays the reader's until it lets go).
TEST(FaceSharing, FileBeingReadMayBeWrittenAndRemoved) {
  TTempDir Dir;
  const std::string Name = Dir.File("in.txt");
  {
    writer W(Name);
    W.write_line("one");
    W.close();
  }
  reader R(Name);
  {
    TOtherHandle Writer(Name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(Writer.Open()) << Writer.Code();
  }
  std::error_code Ec;
  std::filesystem::remove(std::filesystem::u8path(Name), Ec);
  EXPECT_FALSE(Ec) << Ec.message();
  R.close();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(Name)));
}

// While the face writes a file, others may read it, and append behind a
// viewer; no other writer gets in.
TEST(FaceSharing, FileBeingWrittenMayBeReadOnly) {
  TTempDir Dir;
  const std::string Name = Dir.File("out.txt");
  {
    TOtherHandle Viewer(Name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(Viewer.Open()) << Viewer.Code();
    writer W(Name, open_mode::append);
    W.write_line("appended");
    {
      TOtherHandle Reader(Name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
      EXPECT_TRUE(Reader.Open()) << Reader.Code();
      TOtherHandle Writer(Name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
      EXPECT_FALSE(Writer.Open());
      EXPECT_EQ(Writer.Code(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    W.close();
  }
  EXPECT_EQ(ReadWholeFile(Name), "appended\n");
}

}  // namespace
