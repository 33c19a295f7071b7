// Runs a parameterised test once on each overlapped back end:
//
//   class MyTest : public TIoBackendTest {};
//   TEST_P(MyTest, Case) { ... }
//   BRIMSELS_ON_EVERY_BACKEND(MyTest);
//
// Each run forces its back end for every request; the I/O-thread and io_uring
// runs are skipped where they cannot be had (BRIMSELS_SYNC_IO=1; for io_uring
// also no liburing at build time, or io_uring refused by the kernel).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <Brimsels/platform/testing/IoBackend.h>

using Brimsels::TIoBackend;

class TIoBackendTest : public ::testing::TestWithParam<TIoBackend> {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Names the back end in gtest's messages ("Thread", "Uring", "Sync"; "Native" on Windows).
void PrintTo(TIoBackend Backend, std::ostream* Out);

std::string IoBackendParamName(const ::testing::TestParamInfo<TIoBackend>& Info);

#ifdef _WIN32
#define BRIMSELS_EVERY_BACKEND ::testing::Values(TIoBackend::Native)
#else
#define BRIMSELS_EVERY_BACKEND ::testing::Values(TIoBackend::Thread, TIoBackend::Uring, TIoBackend::Sync)
#endif

#define BRIMSELS_ON_EVERY_BACKEND(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, BRIMSELS_EVERY_BACKEND, IoBackendParamName)
