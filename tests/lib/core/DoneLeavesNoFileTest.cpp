// After Done the file objects hold no file: their handle reads as none, so a
// later Done, or a caller testing the handle, cannot reach a descriptor or
// handle value that the system has given to some other file meanwhile.
#include <gtest/gtest.h>

#include <string>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/Win32.h>
#include "support/IoBackendTest.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

class DoneLeavesNoFile : public TIoBackendTest {
 protected:
  TTempDir Dir;
  std::string Name = Dir.File("f.txt");
};

TEST_P(DoneLeavesNoFile, ReaderAndWriterForgetTheirHandle) {
  for (const bool Async : {false, true}) {
    SCOPED_TRACE(Async ? "async" : "sync");
    TCachedFileWriter W;
    W.Open(Name, Async);
    W.Write("12\r\n", 4);
    W.Done();
    EXPECT_FALSE(HandleIsFile(W.Handle));
    EXPECT_TRUE(W.FileName.empty());

    TCachedFileReader R;
    R.Open(Name, Async);
    EXPECT_EQ(R.Remaining, 4);
    R.Done();
    EXPECT_FALSE(HandleIsFile(R.Handle));
    EXPECT_TRUE(R.FileName.empty());
  }
}

BRIMSELS_ON_EVERY_BACKEND(DoneLeavesNoFile);

}  // namespace
