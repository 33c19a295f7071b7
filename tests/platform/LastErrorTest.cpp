// The thread's last error and the texts of the codes the layer reports, on
// both back ends (the Linux back end's errno map: linux/Win32ErrorsTest.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <string>
#include <thread>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/Win32.h>
#include "support/Platform.h"
#include "support/SystemText.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// Every code a failure of the layer can leave has a text of its own, so that
// a message tells the causes apart: the system's own (on Windows asked of it
// by the test; wine's texts are not Windows' own, so no Windows text is
// written out), the back end's table on Linux. wine has no text at all for
// ERROR_FILE_TOO_LARGE, so that one is asked of the Linux back end only, in
// linux/Win32ErrorsTest.cpp.
TEST(LastError, EachReportedCodeHasItsOwnText) {
  std::set<std::string> Texts;
  for (DWORD Code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED,
                     ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL, ERROR_INVALID_PARAMETER,
                     ERROR_IO_DEVICE, ERROR_INVALID_NAME, ERROR_FILE_EXISTS,
                     ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF, ERROR_WRITE_FAULT, ERROR_IO_PENDING,
                     ERROR_IO_INCOMPLETE}) {
    const std::string Text = SysErrorMessage(Code);
    EXPECT_FALSE(Text.empty()) << Code;
    EXPECT_EQ(Text, SystemText(Code)) << Code;
    EXPECT_TRUE(Texts.insert(Text).second) << Code << ": " << Text;
  }
}

// The open is refused by the seam: open(2) with EROFS on Linux, CreateFileA
// with the code itself on Windows. The threads meet through atomics alone:
// a system call in between (a join, a wait) may set the caller's own code.
TEST(LastError, FailedCallLeavesItsCodeForThisThreadOnly) {
  TTempDir Dir;
  std::atomic<int> Step{0};
  DWORD OtherAtStart = 99, OtherAfterwards = 99;
  std::thread Other([&] {
    while (Step.load() != 1) {
    }
    OtherAtStart = GetLastError();
    SetLastError(ERROR_DISK_FULL);
    Step.store(2);
    while (Step.load() != 3) {
    }
    OtherAfterwards = GetLastError();
  });
  {
#ifdef _WIN32
    sys::ScopedFault Fault({sys::Op::CreateFile, 1, ERROR_ACCESS_DENIED});
#else
    sys::ScopedFault Fault({sys::Op::Open, 1, EACCES});
#endif
    EXPECT_EQ(CreateFileA(Dir.File("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0),
              INVALID_HANDLE_VALUE);
  }
  Step.store(1);
  while (Step.load() != 2) {
  }
  const DWORD Mine = GetLastError();
  SetLastError(ERROR_SHARING_VIOLATION);
  Step.store(3);
  Other.join();
  EXPECT_EQ(Mine, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OtherAtStart, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(OtherAfterwards, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(SysErrorMessage(Mine), SysErrorMessage(ERROR_ACCESS_DENIED));
}

// A code the system has no text for still reads as something, on either
// platform, so that no error message ends in nothing; a known one keeps its
// text whole, without the line break the system's texts end in.
TEST(SysErrorMessage, CodeWithoutATextReadsUnknownError) {
  EXPECT_EQ(SysErrorMessage(74565), "Unknown error 74565");
  const std::string Known = SysErrorMessage(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Known.empty());
  EXPECT_EQ(Known.find_first_of("\r\n"), std::string::npos) << Known;
  EXPECT_NE(Known.back(), ' ');
}

// A system text with inserts is given as the system words it, its inserts
// ("%1") left as they stand: never the text of a code without one, and never
// a fault of the formatter looking for arguments that nobody passed.
// Windows: "%1 is not a valid Win32 application." (193) and "The wrong
// diskette is in the drive. Insert %2 (Volume Serial Number: %3) into drive
// %1." (34); wine words 193 "Bad EXE format for %1." and 34 "Wrong disk.",
// without an insert, so the insert of 34 is looked for only where the
// system's text has one.
TEST(SysErrorMessage, ATextWithInsertsKeepsThemAsTheyStand) {
  BRIMSELS_SKIP_ON_LINUX("the Linux back end's own texts have no inserts");
  struct TCase {
    DWORD Code;
    const char* Insert;  // an insert of the system's text
    bool Everywhere;     // wine's text has it too
  };
  for (const TCase C : {TCase{193, "%1", true}, TCase{34, "%2", false}}) {  // ERROR_BAD_EXE_FORMAT, ERROR_WRONG_DISK
    const std::string Text = SysErrorMessage(C.Code);
    EXPECT_EQ(Text.rfind("Unknown error", 0), std::string::npos) << C.Code << ": " << Text;
    EXPECT_EQ(Text, SystemText(C.Code)) << C.Code;
    if (C.Everywhere || SystemText(C.Code).find('%') != std::string::npos) {
      EXPECT_NE(Text.find(C.Insert), std::string::npos) << C.Code << ": " << Text;
    }
  }
}

}  // namespace
