#include "support/TempDir.h"

#include <ftw.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

int RemoveEntry(const char* Path, const struct stat*, int, struct FTW*) {
  std::remove(Path);
  return 0;
}

}  // namespace

TTempDir::TTempDir() {
  const char* Base = std::getenv("TMPDIR");
  std::string Pattern = (Base != nullptr && Base[0] != '\0' ? std::string(Base) : std::string("/tmp")) +
                        "/brimsels-test-XXXXXX";
  std::vector<char> Buf(Pattern.begin(), Pattern.end());
  Buf.push_back('\0');
  if (mkdtemp(Buf.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder in " + Pattern);
  FPath = Buf.data();
}

TTempDir::~TTempDir() {
  // Depth first, without following links out of the folder.
  nftw(FPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TTempDir::File(const std::string& Name) const { return FPath + "/" + Name; }

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    ADD_FAILURE() << "cannot read " << FileName;
    return {};
  }
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

void WriteWholeFile(const std::string& FileName, const std::string& Content) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
  Out.close();
  if (!Out) ADD_FAILURE() << "cannot write " << FileName;
}
