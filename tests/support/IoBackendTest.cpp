#include "support/IoBackendTest.h"

#include "platform/testing/FaultSeam.h"

void TIoBackendTest::SetUp() {
  ForceSyncIo(GetParam() == TIoBackend::Sync);
  if (CurrentIoBackend() != GetParam())
    GTEST_SKIP() << "this thread cannot use " << IoBackendName(GetParam());
}

void TIoBackendTest::TearDown() {
  sys::ClearFaults();
  ForceSyncIo(false);
}

std::string IoBackendParamName(const ::testing::TestParamInfo<TIoBackend>& Info) {
  return Info.param == TIoBackend::Uring ? "Uring" : "Sync";
}

void PrintTo(TIoBackend Backend, std::ostream* Out) { *Out << IoBackendName(Backend); }
