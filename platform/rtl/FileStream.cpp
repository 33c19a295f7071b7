#include <Brimsels/platform/rtl/FileStream.h>

#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  if ((Mode & fmCreate) == fmCreate) {
    FHandle = FileCreate(FileName);
    if (!HandleIsFile(FHandle)) throw EFCreateError(Format("Cannot create file %s", {FileName}));
  } else {
    FHandle = FileOpen(FileName, Mode);
    if (!HandleIsFile(FHandle)) throw EFOpenError(Format("Cannot open file %s", {FileName}));
  }
}

TFileStream::~TFileStream() { FileClose(FHandle); }

// Read and Write are exactly one ReadFile or WriteFile each; a failed call
// counts as nothing transferred, with the reason left in GetLastError().
int32_t TFileStream::Read(void* Buffer, int32_t Count) {
  const int32_t Done = FileRead(FHandle, Buffer, Count);
  return Done < 0 ? 0 : Done;
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
  const int32_t Done = FileWrite(FHandle, Buffer, Count);
  return Done < 0 ? 0 : Done;
}

// -1 on failure, with the reason in GetLastError().
int64_t TFileStream::Seek(int64_t Offset, int32_t Origin) { return FileSeek(FHandle, Offset, Origin); }

}  // namespace Brimsels
