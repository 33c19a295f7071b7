// A disk file whose size cannot be read: INVALID_FILE_SIZE with a code
// (GetFileSize; fstat on Linux) is a failure, raised with its cause, and the
// file is closed again; never 4294967295 bytes to read.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/stream/Stream.h>
#include "support/HandleCount.h"
#include "support/QuarantineAllocator.h"
#include "support/Raised.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// The fault that fails the size query of the next open of Name, and the code
// the library then raises.
struct TSizeFault {
  sys::TFault Fault;
  DWORD Raised;
};

TSizeFault SizeFault(const std::string& Name) {
#ifdef _WIN32
  (void)Name;
  return {{sys::Op::GetFileSize, 1, ERROR_IO_DEVICE}, ERROR_IO_DEVICE};
#else
  // The open itself asks fstat for the file's type: the size query of a
  // reader that shares writing (the face's) is the call after those an open
  // of this file makes.
  const uint64_t Before = sys::CallCount(sys::Op::Fstat);
  const HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, 0);
  EXPECT_TRUE(HandleIsFile(H));
  const auto Opening = static_cast<int32_t>(sys::CallCount(sys::Op::Fstat) - Before);
  CloseHandle(H);
  return {{sys::Op::Fstat, Opening + 1, EIO}, 1117};  // ERROR_IO_DEVICE
#endif
}

TEST(SizeFailure, IsRaisedWithItsCauseAndClosesTheFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("in.bin");
  WriteWholeFile(Name, std::string(1000, 's'));
  // The first text of a system error leaves the system's caches holding a few
  // handles for good: it is made before the handles are counted.
  EXPECT_EQ(Catch([] { RaiseLastOSError(ERROR_IO_DEVICE); }).Code, static_cast<DWORD>(ERROR_IO_DEVICE));
  // On Linux the library's reader, which denies writing, is given the size
  // its open's own status query took, so it has no size query that could
  // fail; only the face's reader below asks again.
#ifdef _WIN32
  struct TWay {
    const char* What;
    bool Any;
    bool Async;
  };
  for (const TWay Way : {TWay{"Open, sync", false, false}, TWay{"Open, async", false, true},
                         TWay{"OpenAny", true, true}}) {
    SCOPED_TRACE(Way.What);
    const TSizeFault F = SizeFault(Name);
    const int64_t Handles = OpenHandleCount();
    TQuarantineAllocator Memory;
    TCachedFileReader R;
    {
      sys::ScopedFault Fault(F.Fault);
      const TRaised Raised = Catch([&] {
        if (Way.Any)
          R.OpenAny(Name, Way.Async);
        else
          R.Open(Name, Way.Async);
      });
      EXPECT_EQ(Raised.Class, "EOSError") << Raised;
      EXPECT_EQ(Raised.Code, F.Raised);
    }
    EXPECT_FALSE(HandleIsFile(R.Handle));
    EXPECT_EQ(Memory.Live(), 0);
    EXPECT_EQ(OpenHandleCount(), Handles);
  }
#endif
  // Through the face: the open's failure, with the same cause.
  const TSizeFault F = SizeFault(Name);
  sys::ScopedFault Fault(F.Fault);
  std::error_code Ec;
  reader R(Name, Ec);
  EXPECT_EQ(Ec.value(), static_cast<int>(F.Raised)) << Ec.message();
  EXPECT_FALSE(R.is_open());
}

}  // namespace
