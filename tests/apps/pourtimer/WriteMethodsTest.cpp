#include "apps/pourtimer/WriteMethods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "apps/pourtimer/SeamCalls.h"
#include "apps/pourtimer/TestData.h"
#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>
#include "support/FileHolders.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "support/SystemText.h"

using namespace Brimsels;

namespace {

// At 429 passes the 8th block edge falls one byte after the start of an item
// of 3 characters: the cursor method meets Remaining = 1 there and stores 4
// bytes past the data area (the copy of 4 and the line end), which the flush
// carries to the next block. The output holds 8 full blocks and a partial one.
constexpr int32_t Passes = 429;

// The output content, made without the test data or the methods.
std::string ExpectedContent(int32_t PassCount) {
  std::string S;
  for (int32_t P = 0; P < PassCount; ++P)
    for (int K = 1; K <= 1000; ++K) S += std::to_string(K) + "\r\n";
  return S;
}

using TPassesMethod = void (*)(const std::string&, int32_t);

struct TMethodCase {
  const char* Name;
  TPassesMethod Method;
  sys::Op WriteOp;       // the call that carries the data
  uint64_t WriteCalls;   // calls of it for Passes passes
  const char* CreateFailure;  // "<class>: <message>" up to the name, which follows it
};
void PrintTo(const TMethodCase& C, std::ostream* Os) { *Os << C.Name; }

const std::string Expected = ExpectedContent(Passes);
const uint64_t Blocks = (Expected.size() + BlockSize - 1) / BlockSize;  // the file writer's blocks

const TMethodCase Methods[] = {
    {"FileStream", WriteByFileStream, calls::StreamWrite, 2 * 1000 * Passes, "EFCreateError: Cannot create file "},
    {"MemoryStream", WriteByMemoryStream, calls::StreamWrite, 1, "EFCreateError: Cannot create file "},
    {"SimpleCachedFileWriter", WriteBySimpleCachedFileWriter, calls::BlockWrite, Blocks,
     "EBrimsel: Cannot create file:\r"},
    {"FastCachedFileWriter", WriteByFastCachedFileWriter, calls::BlockWrite, Blocks,
     "EBrimsel: Cannot create file:\r"},
};

class WriteMethod : public ::testing::TestWithParam<TMethodCase> {
 protected:
  static void SetUpTestSuite() { GenerateTestData(); }
  TTempDir Dir;
  const std::string FileName = Dir.File("1.txt");
};

// The data case above really is the carry at a block edge.
TEST(WriteMethodFixture, ContentHasAnItemStartingOneByteBeforeABlockEdge) {
  EXPECT_EQ(Expected.substr(8 * BlockSize - 2, 6), "\n612\r\n");
  EXPECT_EQ(Blocks, 9u);
}

// An existing longer file is replaced; every method writes the same bytes
// with its own call pattern.
TEST_P(WriteMethod, ReplacesTheFileWithTheContent) {
  WriteWholeFile(FileName, "stale");
  std::filesystem::resize_file(FileName, Expected.size() + 4096);
  const uint64_t Before = sys::CallCount(GetParam().WriteOp);
  GetParam().Method(FileName, Passes);
  EXPECT_EQ(sys::CallCount(GetParam().WriteOp) - Before, GetParam().WriteCalls);
  EXPECT_TRUE(ReadWholeFile(FileName) == Expected) << "content differs";
  EXPECT_TRUE(NobodyHolds(FileName));
}

TEST_P(WriteMethod, NoPassesGiveAnEmptyFile) {
  WriteWholeFile(FileName, "stale");
  GetParam().Method(FileName, 0);
  EXPECT_EQ(ReadWholeFile(FileName), "");
}

TEST_P(WriteMethod, FileThatCannotBeCreatedRaisesWithItsName) {
  const std::string Missing = Dir.File("missing/1.txt");
  EXPECT_EQ(Raised([&] { GetParam().Method(Missing, 1); }),
            GetParam().CreateFailure + Missing);
}

INSTANTIATE_TEST_SUITE_P(Methods, WriteMethod, ::testing::ValuesIn(Methods),
                         [](const ::testing::TestParamInfo<TMethodCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// ------------------------------------------------------------ write failures

struct TWriteFaultCase {
  const char* Name;
  TPassesMethod Method;
  sys::TFault Fault;
  const char* Raised;  // "<class>: <message>" of what the method raises, "" for nothing
};
void PrintTo(const TWriteFaultCase& C, std::ostream* Os) { *Os << C.Name; }

const std::string DiskFull =
    "EOSError: System Error. Code: 112.\r" + SystemText(ERROR_DISK_FULL);

class WriteMethodFault : public ::testing::TestWithParam<TWriteFaultCase> {
 protected:
  static void SetUpTestSuite() { GenerateTestData(); }
  TTempDir Dir;
  const std::string FileName = Dir.File("1.txt");
};

// A disk that fills up ends the library methods with the system's disk-full
// error, from the flush that waits for the failed block or from Done; the
// memory stream's one write raises its stream error; the file stream raises
// nothing. Either way the file is closed and holds a prefix of the content.
TEST_P(WriteMethodFault, RaisesAndLeavesTheFileClosedWithAPrefix) {
  std::string Failure;
  {
    const sys::ScopedFault Fault(GetParam().Fault);
    Failure = Raised([&] { GetParam().Method(FileName, Passes); });
  }
  EXPECT_EQ(Failure, *GetParam().Raised == '\0' ? "nothing raised" : GetParam().Raised);
  EXPECT_TRUE(NobodyHolds(FileName));
  // Windows makes a failed overlapped write all the same (only its wait
  // fails), so the last block may be there too: still the content's prefix.
  const std::string OnDisk = ReadWholeFile(FileName);
  EXPECT_TRUE(Expected.compare(0, OnDisk.size(), OnDisk) == 0) << "the file is no prefix of the content";
}

// From the fifth block on, every block write fails: the disk has run full.
constexpr int32_t kFull = 1000000;

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteMethodFault,
    ::testing::Values(
        TWriteFaultCase{"MemoryStream", WriteByMemoryStream, calls::Fail(calls::StreamWrite, 1, calls::DiskFull),
                        "EWriteError: Stream write error"},
        TWriteFaultCase{"FileStreamRunsFull", WriteByFileStream,
                        calls::Fail(calls::StreamWrite, 2 * 1000 * 100 + 1, calls::DiskFull, kFull), ""},
        TWriteFaultCase{"SimpleFirstBlock", WriteBySimpleCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 1, calls::DiskFull), DiskFull.c_str()},
        TWriteFaultCase{"SimpleLastBlock", WriteBySimpleCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 9, calls::DiskFull), DiskFull.c_str()},
        TWriteFaultCase{"SimpleRunsFull", WriteBySimpleCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 5, calls::DiskFull, kFull), DiskFull.c_str()},
        TWriteFaultCase{"FastFirstBlock", WriteByFastCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 1, calls::DiskFull), DiskFull.c_str()},
        TWriteFaultCase{"FastMiddleBlock", WriteByFastCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 5, calls::DiskFull), DiskFull.c_str()},
        TWriteFaultCase{"FastLastBlock", WriteByFastCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 9, calls::DiskFull), DiskFull.c_str()},
        TWriteFaultCase{"FastRunsFull", WriteByFastCachedFileWriter,
                        calls::Fail(calls::BlockWrite, 5, calls::DiskFull, kFull), DiskFull.c_str()}),
    [](const ::testing::TestParamInfo<TWriteFaultCase>& Info) { return std::string(Info.param.Name); });

// The file stream's writes are not checked: a failed piece is simply missing
// from the file, and the comparison that follows reports the difference.
TEST(WriteMethodFileStream, FailedPieceIsMissingAndNotRaised) {
  GenerateTestData();
  TTempDir Dir;
  const std::string FileName = Dir.File("1.txt");
  {
    const sys::ScopedFault Fault(calls::Fail(calls::StreamWrite, 1, calls::DiskFull));
    WriteByFileStream(FileName, 1);
  }
  EXPECT_EQ(ReadWholeFile(FileName), ExpectedContent(1).substr(1));
}

}  // namespace
