#include <Brimsels/stream/FileError.h>

#include <Brimsels/stream/Failure.h>

namespace Brimsels {

file_error::file_error(std::error_code Code, std::string Operation, std::string Path, std::string Cause)
    : std::system_error(Code), FOperation(std::move(Operation)), FPath(std::move(Path)) {
  // A NUL in the name is shown as \0, so that what() holds the whole name.
  std::string Shown;
  for (const char C : FPath) {
    if (C == '\0')
      Shown += "\\0";
    else
      Shown += C;
  }
  FWhat = "cannot " + FOperation.substr(0, FOperation.find(' ')) + " \"" + Shown + "\"";
  // "open for reading": the file's name goes between the verb and the rest.
  if (FOperation.find(' ') != std::string::npos) FWhat += FOperation.substr(FOperation.find(' '));
  FWhat += ": " + detail::OneLine(Cause.empty() ? Code.message() : Cause);
}

}  // namespace Brimsels
