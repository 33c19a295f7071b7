// The class library's standard classes that the benchmarks measure: the file
// stream, the memory stream and the string list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Win32.h"

constexpr int32_t soFromBeginning = 0;
constexpr int32_t soFromCurrent = 1;
constexpr int32_t soFromEnd = 2;

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes into Buffer; returns the count read.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Writes Count bytes from Buffer; returns the count written (0 on failure).
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Moves the position; returns the new position from the start.
  virtual int64_t Seek(int64_t Offset, int32_t Origin) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  int64_t Size();
};

// A stream over a file handle, without buffering of its own: every Read and
// Write is exactly one system call.
class TFileStream final : public TStream {
 public:
  // fmCreate: the file is created anew (truncated), for reading and writing,
  // shared with no one; failure raises EFCreateError "Cannot create file %s".
  // Otherwise an access value plus a share value (fmOpenRead | fmShareDenyNone
  // and so on); failure raises EFOpenError "Cannot open file %s".
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;  // closes the file

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int32_t Origin) override;

  HANDLE Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  HANDLE FHandle;
  std::string FFileName;
};

// A stream over one contiguous memory block that grows as needed; growth
// failure raises EStreamError "Out of memory while expanding memory stream".
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int32_t Origin) override;

  // Creates FileName through a TFileStream in create mode and writes the whole
  // content with one write call; a short write raises EWriteError
  // "Stream write error".
  void SaveToFile(const std::string& FileName);

  void* Memory() const { return FMemory; }

 private:
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
};

// Raised for an index outside a string list: "List index out of bounds (%d)".
BRIMSELS_DECLARE_EXCEPTION(EStringListError, Exception);

// A list of lines loaded from a file.
class TStringList final {
 public:
  // Reads the file whole (opened with fmOpenRead | fmShareDenyWrite) and
  // splits it into lines: a line ends at CR, at LF or at the pair CR LF; LF CR
  // is two line ends; a NUL byte ends the text; the last line needs no line
  // end, and a line end at the very end adds no empty line. Failure to open
  // raises EFOpenError "Cannot open file %s".
  void LoadFromFile(const std::string& FileName);

  int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
  const std::string& Strings(int32_t Index) const;

 private:
  std::vector<std::string> FStrings;
};
