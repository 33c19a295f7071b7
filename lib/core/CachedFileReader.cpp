#include <Brimsels/core/CachedFileReader.h>

#include <cstring>

#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/core/FirstFailure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

// The sector sizes unbuffered reads can cope with: every block is
// page-aligned, so a larger or odd sector size is treated as unknown.
bool UsableSectorSize(int32_t SectorSize) {
  return SectorSize > 0 && SectorSize <= PageSize && (SectorSize & (SectorSize - 1)) == 0;
}

}  // namespace

bool TCachedFileReader::IsNT61OrLater() {
  if (Win32Platform < VER_PLATFORM_WIN32_NT) return false;
  if (Win32Platform > VER_PLATFORM_WIN32_NT) return true;
  return Win32MajorVersion > 6 || (Win32MajorVersion == 6 && Win32MinorVersion >= 1);
}

int32_t TCachedFileReader::GetSectorSize(const std::string& AFileName) {
  const std::string FullPath = ExpandFileName(AFileName);
  // The volume that holds the file is asked, at the folder it is mounted in:
  // a drive's root ("C:\"), or a folder of another volume that this one is
  // mounted in, which the drive's root would not answer for. The answer is
  // at most the full path with a separator added; the rest is spare room.
  std::string Root(FullPath.size() + 262, '\0');
  if (!GetVolumePathNameA(FullPath.c_str(), Root.data(), static_cast<DWORD>(Root.size()))) return 0;
  Root.resize(std::strlen(Root.c_str()));
  DWORD SectorsPerCluster = 0;
  DWORD BytesPerSector = 0;
  DWORD FreeClusters = 0;
  DWORD TotalClusters = 0;
  if (!GetDiskFreeSpaceA(Root.c_str(), &SectorsPerCluster, &BytesPerSector, &FreeClusters,
                         &TotalClusters))
    return 0;
  return static_cast<int32_t>(BytesPerSector);
}

void TCachedFileReader::Open(const std::string& AFileName, bool Async) {
  DWORD Flags = FILE_FLAG_SEQUENTIAL_SCAN;
  int32_t SectorSize = 0;
  if (Async) {
    Flags |= FILE_FLAG_OVERLAPPED;
    // Releases before NT 6.1 read faster around the system cache.
    if (!IsNT61OrLater()) {
      SectorSize = GetSectorSize(AFileName);
      if (!UsableSectorSize(SectorSize)) SectorSize = 0;
      if (SectorSize != 0) Flags |= FILE_FLAG_NO_BUFFERING;
    }
  }
  FileName = AFileName;
  Handle = CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       Flags, 0);
  if (!HandleIsFile(Handle)) RaiseOpenFailure("Cannot read file:\r%s", FileName);
  DWORD SizeHigh = 0;
  const DWORD SizeLow = GetFileSize(Handle, &SizeHigh);
  FileSize = static_cast<int64_t>((static_cast<uint64_t>(SizeHigh) << 32) | SizeLow);
  PrepareFileBuffer(*this, bkReader, Handle, Async, SectorSize, FileReaderCallback);
}

void TCachedFileReader::Done() {
  // The buffer's Done destroys the worker, which completes the read-ahead in
  // flight; only then may the handle go.
  TFirstFailure Failure;
  Failure.Run([this] { TBrimsel::Done(); });
  if (HandleIsFile(Handle)) {
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
  }
  FileName.clear();
  Failure.Raise();
}

int32_t TCachedFileReader::FileReaderCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  DWORD Count = 0;
  // A failed read is raised rather than passed off as the end of the file.
  SetLastError(ERROR_SUCCESS);
  if (!ReadFile(static_cast<TCachedFileReader*>(Sender)->Handle, Data, static_cast<DWORD>(Size),
                &Count, nullptr))
    RaiseLastOSErrorOr(ERROR_READ_FAULT);
  return static_cast<int32_t>(Count);
}

}  // namespace Brimsels
