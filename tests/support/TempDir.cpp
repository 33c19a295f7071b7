#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // The system's temporary folder ($TMPDIR on Linux, the user's Temp folder on
  // Windows) and a name no other test can have picked: a folder is created
  // only when it did not exist.
  std::error_code Ec;
  const fs::path Base = fs::temp_directory_path(Ec);
  if (Ec) throw std::runtime_error("no temporary folder: " + Ec.message());
  std::random_device Seed;
  std::mt19937_64 Random(Seed());
  for (int Try = 0; Try < 100; ++Try) {
    const fs::path Dir = Base / ("brimsels-test-" + std::to_string(Random()));
    if (fs::create_directory(Dir, Ec)) {
      FPath = Dir.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + Base.string());
}

TTempDir::~TTempDir() {
  // Without following links out of the folder.
  std::error_code Ec;
  fs::remove_all(FPath, Ec);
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
