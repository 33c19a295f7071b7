#include "support/IoBackendTest.h"

#include <Brimsels/platform/testing/FaultSeam.h>

using namespace Brimsels;

void TIoBackendTest::SetUp() {
#ifndef _WIN32
  ForceSyncIo(GetParam() == TIoBackend::Sync);
#endif
  if (CurrentIoBackend() != GetParam())
    GTEST_SKIP() << "this thread cannot use " << IoBackendName(GetParam());
}

void TIoBackendTest::TearDown() {
  sys::ClearFaults();
  ForceSyncIo(false);
}

std::string IoBackendParamName(const ::testing::TestParamInfo<TIoBackend>& Info) {
#ifdef _WIN32
  static_cast<void>(Info);
  return "Native";
#else
  return Info.param == TIoBackend::Uring ? "Uring" : "Sync";
#endif
}

void PrintTo(TIoBackend Backend, std::ostream* Out) { *Out << IoBackendName(Backend); }
