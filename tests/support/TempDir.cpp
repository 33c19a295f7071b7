#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

void WriteSparseFile(const std::string& FileName, int64_t Size) {
#ifdef _WIN32
  // Wine, like NTFS, leaves the unwritten range of a file it is told to end
  // far out as a hole.
  const HANDLE H = CreateFileA(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << FileName;
    return;
  }
  LONG High = static_cast<LONG>(Size >> 32);
  const bool Ok = SetFilePointer(H, static_cast<LONG>(Size & 0xFFFFFFFF), &High, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                  SetEndOfFile(H);
  CloseHandle(H);
  if (!Ok) ADD_FAILURE() << "cannot extend " << FileName;
#else
  const int Fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const bool Ok = Fd >= 0 && ftruncate(Fd, static_cast<off_t>(Size)) == 0;
  if (Fd >= 0) close(Fd);
  if (!Ok) ADD_FAILURE() << "cannot make " << FileName << " " << Size << " bytes long";
#endif
}
