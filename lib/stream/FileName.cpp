// The names the face opens, and how it opens them.
#include <Brimsels/stream/FileName.h>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Failure.h>
#include <Brimsels/platform/rtl/PathText.h>

namespace Brimsels {

file_name::file_name(const std::string& Name) : FText(Name), FHasNul(Name.find('\0') != std::string::npos) {
  FRepresentable = PathFromText(Name, FPath);
}

file_name::file_name(const std::filesystem::path& Path)
    : FPath(Path),
      FHasNul(Path.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos) {
  const std::u8string Text = Path.u8string();
  FText.assign(Text.begin(), Text.end());
}

namespace detail {

namespace {

// A reader lets others go on with the file as they would without it: another
// program may write it (a log being written is read as far as it has come,
// as std::ifstream reads it), and delete or rename it (a rotated log), which
// takes nothing from a reader that holds it open.
constexpr DWORD kReaderShares = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A writer lets others read what it has written so far; a second writer, or
// a delete under the writer's feet, would leave no file a caller could trust.
constexpr DWORD kWriterShares = FILE_SHARE_READ;

}  // namespace

void OpenForWriting(TCachedFileWriter& Raw, const file_name& Name, bool Async, bool Append) {
  // No FILE_FLAG_WRITE_THROUGH: close() leaves the blocks to the system's
  // cache, sync_and_close() flushes them.
  Raw.OpenThrough(Name.text(), Async, Append, [&Name, Append](DWORD Flags) {
    // Appending, with append access alone: each block lands at the end of
    // the file as it is then, behind what other programs have appended.
    const DWORD Disposition = Append ? OPEN_ALWAYS : CREATE_ALWAYS;
    const DWORD Access = Append ? TCachedFileWriter::AppendAccess : GENERIC_WRITE;
    HANDLE Handle = CreateFileOfPath(Name.path(), Access, kWriterShares, Disposition, Flags);
    if (HandleIsFile(Handle) || Append || GetLastError() != ERROR_ACCESS_DENIED) return Handle;
    // Windows refuses to truncate a hidden or a system file unless the open
    // asks for those attributes too: asked again with them, it stays so.
    const DWORD Attributes = FileAttributesOfPath(Name.path());
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (Attributes & Kept) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return Handle;
    }
    return CreateFileOfPath(Name.path(), GENERIC_WRITE, kWriterShares, Disposition, Flags | (Attributes & Kept));
  });
}

void OpenForReading(TCachedFileReader& Raw, const file_name& Name, bool Async, TBrimselCallback StreamCallback) {
  Raw.OpenAnyThrough(Name.text(), Async, StreamCallback, [&Name](DWORD Flags) {
    return CreateFileOfPath(Name.path(), GENERIC_READ, kReaderShares, OPEN_EXISTING, Flags);
  });
}

}  // namespace detail

}  // namespace Brimsels
