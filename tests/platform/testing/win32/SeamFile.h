// The fixture of the seam's own tests: a real file in a temporary folder,
// opened through CreateFileA (so the seam sees it), and the seam left as a
// test found it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include "support/TempDir.h"
#include "support/TestBytes.h"

using namespace Brimsels::Win32;
namespace sys = Brimsels::sys;
using Brimsels::HandleIsFile;
using Brimsels::OverrideBytesPerSector;

// A handle CreateFileA opened, closed when the object goes.
class TFile final {
 public:
  TFile(const std::string& Name, DWORD Flags, DWORD Disposition = OPEN_ALWAYS)
      : FHandle(CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            Disposition, Flags, nullptr)) {}
  ~TFile() {
    if (HandleIsFile(FHandle)) CloseHandle(FHandle);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  HANDLE Handle() const { return FHandle; }

 private:
  const HANDLE FHandle;  // owned
};

// A manual-reset event for an OVERLAPPED record, created signalled so that a
// request that really starts shows itself by resetting it.
class TEvent final {
 public:
  TEvent() : FHandle(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}
  ~TEvent() { CloseHandle(FHandle); }
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  HANDLE Handle() const { return FHandle; }
  bool Signalled() const { return WaitForSingleObject(FHandle, 0) == WAIT_OBJECT_0; }

 private:
  const HANDLE FHandle;  // owned
};

class TSeamTest : public ::testing::Test {
 protected:
  void TearDown() override {
    sys::ClearFaults();
    sys::CompleteOverlappedAtOnce(false);
    OverrideBytesPerSector(0);
  }

  uint64_t FileSize() const { return std::filesystem::file_size(FName); }

  TTempDir FDir;
  const std::string FName = FDir.File("seam.dat");
};

