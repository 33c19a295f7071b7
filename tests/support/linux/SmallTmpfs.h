// A tmpfs of a chosen size mounted on a fresh temporary folder, for tests of
// a disk that runs full for real. Mounting needs root (as in CI); where it is
// refused, Mounted() is false and Why() says why, for GTEST_SKIP.
#pragma once

#include <cstdint>
#include <string>

#include "support/TempDir.h"

class TSmallTmpfs {
 public:
  explicit TSmallTmpfs(int64_t Bytes);
  // Unmounts (lazily, should a file still be open) and removes the folder.
  ~TSmallTmpfs();
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Why() const { return FWhy; }
  const std::string& Path() const { return FMount; }
  std::string File(const std::string& Name) const { return FMount + "/" + Name; }

 private:
  TTempDir FDir;
  std::string FMount;
  bool FMounted = false;
  std::string FWhy;
};

// Skips the test when the file system could not be mounted.
#define BRIMSELS_SKIP_UNLESS_MOUNTED(Fs) \
  if (!(Fs).Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << (Fs).Why()
