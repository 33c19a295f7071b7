#include <Brimsels/platform/rtl/FileRoutines.h>

#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

// The access and share values of an open mode, as CreateFileA takes them.
// False for a mode whose access or share part names no value.
bool OpenModeToWin32(uint32_t Mode, DWORD* Access, DWORD* Share) {
  switch (Mode & 0x0F) {
    case fmOpenRead: *Access = GENERIC_READ; break;
    case fmOpenWrite: *Access = GENERIC_WRITE; break;
    case fmOpenReadWrite: *Access = GENERIC_READ | GENERIC_WRITE; break;
    default: return false;
  }
  switch (Mode & 0xF0) {
    case fmShareExclusive: *Share = 0; break;
    case fmShareDenyWrite: *Share = FILE_SHARE_READ; break;
    case fmShareDenyRead: *Share = FILE_SHARE_WRITE; break;
    case fmShareCompat:  // fmShareCompat and fmShareDenyNone both share everything
    case fmShareDenyNone: *Share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: return false;
  }
  return true;
}

}  // namespace

HANDLE FileOpen(const std::string& FileName, uint32_t Mode) {
  DWORD Access = 0;
  DWORD Share = 0;
  if (!OpenModeToWin32(Mode, &Access, &Share)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(FileName.c_str(), Access, Share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, 0);
}

HANDLE FileCreate(const std::string& FileName) {
  return CreateFileA(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, 0);
}

int32_t FileRead(HANDLE Handle, void* Buffer, int32_t Count) {
  if (Count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD Done = 0;
  if (!ReadFile(Handle, Buffer, static_cast<DWORD>(Count), &Done, nullptr)) return -1;
  return static_cast<int32_t>(Done);
}

int32_t FileWrite(HANDLE Handle, const void* Buffer, int32_t Count) {
  if (Count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD Done = 0;
  if (!WriteFile(Handle, Buffer, static_cast<DWORD>(Count), &Done, nullptr)) return -1;
  return static_cast<int32_t>(Done);
}

int64_t FileSeek(HANDLE Handle, int64_t Offset, int32_t Origin) {
  if (Origin < 0 || Origin > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  LONG High = static_cast<LONG>(Offset >> 32);
  // The low half of a valid position may equal INVALID_SET_FILE_POINTER, so a
  // failure is told apart by the last error, cleared beforehand.
  SetLastError(ERROR_SUCCESS);
  const DWORD Low = SetFilePointer(Handle, static_cast<LONG>(static_cast<uint32_t>(Offset)), &High,
                                   static_cast<DWORD>(Origin));
  if (Low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(High)) << 32) | Low);
}

void FileClose(HANDLE Handle) { CloseHandle(Handle); }

bool FileExists(const std::string& FileName) {
  // The attributes need no permission on the file itself, so a file that
  // exists but cannot be read still counts as existing.
  const DWORD Attributes = GetFileAttributesA(FileName.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ExtractFileName(const std::string& FileName) {
  const size_t Sep = FileName.find_last_of("/\\:");
  return Sep == std::string::npos ? FileName : FileName.substr(Sep + 1);
}

std::string ExpandFileName(const std::string& FileName) {
  std::string Buf(260, '\0');
  // The needed size can change between two calls when the current directory
  // moves, so ask until the answer fits.
  for (;;) {
    const DWORD Len = GetFullPathNameA(FileName.c_str(), static_cast<DWORD>(Buf.size()), Buf.data(),
                                       nullptr);
    if (Len == 0) return std::string();
    if (Len < Buf.size()) {
      Buf.resize(Len);
      return Buf;
    }
    Buf.resize(Len);  // the size needed, terminator included
  }
}

}  // namespace Brimsels
