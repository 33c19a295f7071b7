#include "apps/pourtimer/CompareFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "apps/pourtimer/SeamCalls.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Console.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/Platform.h"
#include "support/ConsoleCapture.h"
#include "support/FileHolders.h"
#include "support/HandleCount.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

using namespace Brimsels;

namespace {

const std::string Heading = "comparing with correct file... ";
const std::string EOL = kLineEnd;

std::string WithByteChanged(std::string S, size_t At) {
  S[At] = static_cast<char>(S[At] ^ 0x5A);
  return S;
}

// An output "1.txt" and a reference "correct_file.txt" in a fresh folder,
// passed with their folder so that the messages must shorten them.
class CompareFilesTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  const std::string Output = Dir.File("1.txt");
  const std::string Reference = Dir.File("correct_file.txt");

  // The console text of one comparison, and the read calls it made.
  std::string Compare(uint64_t* Reads = nullptr) {
    const TConsoleCapture Console;
    const uint64_t Before = sys::CallCount(calls::StreamRead);
    CompareFiles(Output, Reference);
    if (Reads != nullptr) *Reads = sys::CallCount(calls::StreamRead) - Before;
    return Console.Written();
  }

  // The exception CompareFiles raises, as "<class>: <message>", with the
  // console text before it.
  std::string CompareFailing(std::string& Console) {
    const TConsoleCapture Capture;
    std::string Failure = Raised([&] { CompareFiles(Output, Reference); });
    Console = Capture.Written();
    return Failure;
  }
};

// ------------------------------------------------------------ verdicts

struct TVerdictCase {
  const char* Name;
  std::optional<std::string> OutputContent;  // nullopt: no such file
  std::optional<std::string> ReferenceContent;
  std::string Verdict;
  uint64_t Reads;  // read calls made, for both files together
};
void PrintTo(const TVerdictCase& C, std::ostream* Os) { *Os << C.Name; }

class CompareVerdict : public CompareFilesTest, public ::testing::WithParamInterface<TVerdictCase> {};

TEST_P(CompareVerdict, PrintsOneLineAndReadsOnlyWhatItMust) {
  const TVerdictCase& C = GetParam();
  if (C.OutputContent) WriteWholeFile(Output, *C.OutputContent);
  if (C.ReferenceContent) WriteWholeFile(Reference, *C.ReferenceContent);
  uint64_t Reads = 0;
  EXPECT_EQ(Compare(&Reads), Heading + C.Verdict + EOL);
  EXPECT_EQ(Reads, C.Reads);
  EXPECT_TRUE(!C.OutputContent || NobodyHolds(Output));
  EXPECT_TRUE(!C.ReferenceContent || NobodyHolds(Reference));
}

const size_t Chunk = CompareChunkSize;
// Bytes that differ from chunk to chunk at every offset.
const std::string TwoChunks = Bytes(2 * Chunk);
const std::string ChunkAndABit = Bytes(Chunk + 100);

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareVerdict,
    ::testing::Values(
        TVerdictCase{"BothEmpty", "", "", "binary equal.", 0},
        TVerdictCase{"ExactMultipleOfTheChunkNeedsNoEmptyRead", TwoChunks, TwoChunks, "binary equal.", 4},
        TVerdictCase{"ShortLastChunk", ChunkAndABit, ChunkAndABit, "binary equal.", 4},
        TVerdictCase{"LastByteDiffers", ChunkAndABit, WithByteChanged(ChunkAndABit, Chunk + 99),
                     "NOT EQUAL !!!", 4},
        TVerdictCase{"FirstChunkDiffersStopsThere", TwoChunks, WithByteChanged(TwoChunks, 0),
                     "NOT EQUAL !!!", 2},
        TVerdictCase{"OutputOneByteLongerIsNeverRead", "12345678901", "1234567890",
                     "different sizes: 11 and 10", 0},
        TVerdictCase{"OutputShorterGivesItsSizeFirst", "123", "1234", "different sizes: 3 and 4", 0},
        TVerdictCase{"OutputMissing", std::nullopt, "1", "\"1.txt\" not found", 0},
        TVerdictCase{"ReferenceMissing", "1", std::nullopt, "\"correct_file.txt\" not found", 0},
        TVerdictCase{"BothMissingNamesTheOutput", std::nullopt, std::nullopt, "\"1.txt\" not found", 0}),
    [](const ::testing::TestParamInfo<TVerdictCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CompareFilesTest, DirectoryWithTheReferenceNameIsNotFound) {
  WriteWholeFile(Output, "1");
  std::filesystem::create_directory(Reference);
  EXPECT_EQ(Compare(), Heading + "\"correct_file.txt\" not found" + EOL);
}

// Sparse files, so that sizes above 32 bits cost no disk space.
TEST_F(CompareFilesTest, SizesAbove32BitsPrintInFull) {
  WriteWholeFile(Output, "");
  WriteWholeFile(Reference, "");
  std::filesystem::resize_file(Output, 5368709121);
  std::filesystem::resize_file(Reference, 5368709120);
  EXPECT_EQ(Compare(), Heading + "different sizes: 5368709121 and 5368709120" + EOL);
}

// ------------------------------------------------------------ failures

// A file held exclusively by another opener exists but cannot be opened. The
// message names it as passed, and the line break in it comes out as a line
// feed only on the console. A handle already open is closed.
TEST_F(CompareFilesTest, FileThatCannotBeOpenedRaisesWithItsNameAsPassed) {
  WriteWholeFile(Output, "1");
  WriteWholeFile(Reference, "1");
  for (const std::string* Held : {&Output, &Reference}) {
    SCOPED_TRACE(*Held);
    const HANDLE Lock = CreateFileA(Held->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_TRUE(HandleIsFile(Lock));
    std::string Console;
    EXPECT_EQ(CompareFailing(Console), "Exception: Cannot read file:\r" + *Held);
    EXPECT_EQ(Console, Heading);
    CloseHandle(Lock);
    EXPECT_TRUE(NobodyHolds(Output));
    EXPECT_TRUE(NobodyHolds(Reference));
  }
}

struct TReadFaultCase {
  const char* Name;
  sys::TFault Fault;
};
void PrintTo(const TReadFaultCase& C, std::ostream* Os) { *Os << C.Name; }

class CompareReadFault : public CompareFilesTest, public ::testing::WithParamInterface<TReadFaultCase> {};

// A file shorter than its size said, or a failed read, is an error and not a
// verdict; both handles are closed before it leaves.
TEST_P(CompareReadFault, RaisesStreamReadErrorAndClosesBoth) {
  WriteWholeFile(Output, ChunkAndABit);
  WriteWholeFile(Reference, ChunkAndABit);
  std::string Console;
  std::string Failure;
  {
    const sys::ScopedFault Fault(GetParam().Fault);
    Failure = CompareFailing(Console);
  }
  EXPECT_EQ(Failure, "Exception: Stream read error");
  EXPECT_EQ(Console, Heading);
  EXPECT_TRUE(NobodyHolds(Output));
  EXPECT_TRUE(NobodyHolds(Reference));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareReadFault,
    ::testing::Values(TReadFaultCase{"OutputShortByOne", calls::Shorten(calls::StreamRead, 1, 1)},
                      TReadFaultCase{"ReferenceShortInTheLastChunk", calls::Shorten(calls::StreamRead, 4, 1)},
                      TReadFaultCase{"OutputReadFails", calls::Fail(calls::StreamRead, 1, calls::IoError)},
                      TReadFaultCase{"ReferenceReadFails", calls::Fail(calls::StreamRead, 2, calls::IoError)}),
    [](const ::testing::TestParamInfo<TReadFaultCase>& Info) { return std::string(Info.param.Name); });

// A file whose size cannot be taken (the seek to its end fails, or the one
// back to its start) is an error of the system, raised with its code; both
// files are closed before it leaves, so that no handle is left and neither
// file stays held (on Windows: locked against an exclusive open).
struct TSizeFaultCase {
  const char* Name;
  int32_t Nth;  // the failing seek: the output's to its end, back, then the reference's
};
void PrintTo(const TSizeFaultCase& C, std::ostream* Os) { *Os << C.Name; }

class CompareSizeFault : public CompareFilesTest, public ::testing::WithParamInterface<TSizeFaultCase> {};

#ifdef _WIN32
constexpr sys::Op SeekCall = sys::Op::SetFilePointer;
#else
constexpr sys::Op SeekCall = sys::Op::Lseek;
#endif

TEST_P(CompareSizeFault, RaisesTheSystemErrorAndClosesBoth) {
  WriteWholeFile(Output, ChunkAndABit);
  WriteWholeFile(Reference, ChunkAndABit);
  const auto Failing = [&](std::string& Console) {
    const sys::ScopedFault Fault(calls::Fail(SeekCall, GetParam().Nth, calls::IoError));
    const TConsoleCapture Capture;
    const TRaised Failure = Catch([&] { CompareFiles(Output, Reference); });
    Console = Capture.Written();
    return Failure;
  };
  // Once before the count: the first failure's raise and report open what
  // the process keeps from then on (under wine, two handles).
  std::string Console;
  Failing(Console);
  const int64_t Handles = OpenHandleCount();
  const TRaised Failure = Failing(Console);
  EXPECT_EQ(Failure.Class, "EOSError") << Failure;
  EXPECT_EQ(Failure.Code, 1117u) << Failure;  // ERROR_IO_DEVICE
  EXPECT_EQ(Console, Heading);
  EXPECT_TRUE(NobodyHolds(Output));
  EXPECT_TRUE(NobodyHolds(Reference));
  EXPECT_EQ(OpenHandleCount(), Handles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareSizeFault,
    ::testing::Values(TSizeFaultCase{"OutputSize", 1}, TSizeFaultCase{"OutputBackToItsStart", 2},
                      TSizeFaultCase{"ReferenceSize", 3}, TSizeFaultCase{"ReferenceBackToItsStart", 4}),
    [](const ::testing::TestParamInfo<TSizeFaultCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
