// A file that a writer or reader has just closed can be opened at once, even
// exclusively: pourtimer compares each output right after its writer's Done.
// Nothing of a finished request may keep the file (or its share lock) alive
// after CloseHandle.
#include <gtest/gtest.h>

#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

#include "FileTestData.h"

using namespace Brimsels;

namespace {

class ReopenAfterDone : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("out.txt");
};

TEST_P(ReopenAfterDone, WriterThenExclusiveOpen) {
  const std::string Data = Pattern(BlockSize + 100);
  int32_t Refused = 0;
  for (int Round = 0; Round < 2000; ++Round) {
    TCachedFileWriter W;
    try {
      W.Open(Name, true);  // an exclusive open too, right after the one before
    } catch (const EBrimsel&) {
      ++Refused;
      continue;
    }
    W.Write(Data.data(), static_cast<int32_t>(Data.size()));
    W.Done();
    const HANDLE H = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (!HandleIsFile(H)) {
      ++Refused;
    } else {
      CloseHandle(H);
    }
  }
  EXPECT_EQ(Refused, 0) << "rounds in which the closed file was still locked";
}

TEST_P(ReopenAfterDone, ReaderThenWriter) {
  WriteWholeFile(Name, Pattern(3 * BlockSize));
  int32_t Refused = 0;
  for (int Round = 0; Round < 300; ++Round) {
    TCachedFileReader R;
    R.Open(Name, true);  // Done with the read-ahead in flight
    R.Done();
    const HANDLE H = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (!HandleIsFile(H)) {
      ++Refused;
    } else {
      CloseHandle(H);
    }
  }
  EXPECT_EQ(Refused, 0) << "rounds in which the closed file was still locked";
}

BRIMSELS_ON_EVERY_BACKEND(ReopenAfterDone);

}  // namespace
