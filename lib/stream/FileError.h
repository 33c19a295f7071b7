// The exception of the C++ face: a std::system_error (as
// std::filesystem::filesystem_error is) that names the operation and the file,
// its code in the face's category (<Brimsels/stream/Error.h>), and its what() one line:
//   cannot open "in.txt" for reading: No such file or directory
#pragma once

#include <Brimsels/stream/Cxx20.h>

#include <string>
#include <system_error>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

class BRIMSELS_API file_error final : public std::system_error {
 public:
  // Operation: what was tried ("open for reading", "write", "commit", ...);
  // Path: the file's name; Cause: the reason, one line (empty: the code's
  // message).
  file_error(std::error_code Code, std::string Operation, std::string Path, std::string Cause = {});

  const char* what() const noexcept override { return FWhat.c_str(); }
  const std::string& operation() const noexcept { return FOperation; }
  const std::string& path() const noexcept { return FPath; }

 private:
  std::string FOperation;
  std::string FPath;
  std::string FWhat;
};

}  // namespace Brimsels
