/*
 * SetUp selects the back end a case is parameterised with, and TearDown clears faults and sync
 * forcing a case may have left on.
 */
#include "support/IoBackendTest.h"

#include <Brimsels/platform/testing/FaultSeam.h>

using namespace Brimsels;

void TIoBackendTest::SetUp() {
#ifndef _WIN32
  ForceIoBackend(GetParam());
#endif
  // Checks what is really in use, so a case never runs on another back end unnoticed.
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
  switch (Info.param) {
    case TIoBackend::Thread: return "Thread";
    case TIoBackend::Uring: return "Uring";
    case TIoBackend::Sync: return "Sync";
  }
  return "Unknown";
#endif
}

void PrintTo(TIoBackend Backend, std::ostream* Out) { *Out << IoBackendName(Backend); }
