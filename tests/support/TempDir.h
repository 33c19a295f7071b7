// A temporary folder for one test, in the system's temporary folder ($TMPDIR
// or /tmp on Linux), removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <string>

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + Name.
  std::string File(const std::string& Name) const;

 private:
  std::string FPath;
};

// The whole content of a file; fails the test (and gives "") when it cannot be read.
std::string ReadWholeFile(const std::string& FileName);
// Creates or replaces a file with exactly Content; fails the test on an error.
void WriteWholeFile(const std::string& FileName, const std::string& Content);
// Creates or replaces a file of Size bytes that holds no data: every byte
// reads as 0 and the file system keeps no blocks for it, so a file past 4 GiB
// costs nothing. Fails the test on an error.
void WriteSparseFile(const std::string& FileName, int64_t Size);
