// The file stream: one system call per Read or Write.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Stream.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// A stream over a file handle, without buffering of its own: every Read and
// Write is exactly one system call.
class BRIMSELS_PLATFORM_API TFileStream final : public TStream {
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

}  // namespace Brimsels
