#include <Brimsels/core/CachedFileReader.h>

#include <cstring>

#include <Brimsels/core/FileBuffer.h>
#include <Brimsels/core/FirstFailure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

namespace {

// ERROR_BROKEN_PIPE: the read end of a pipe whose write end is closed;
// ERROR_PIPE_NOT_CONNECTED: a named pipe whose server has let it go.
constexpr DWORD kBrokenPipe = 109;
constexpr DWORD kPipeNotConnected = 233;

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

namespace {

DWORD AsyncFlags(const std::string& AFileName, int32_t& SectorSize) {
  DWORD Flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED;
  // Releases before NT 6.1 read faster around the system cache.
  if (!TCachedFileReader::IsNT61OrLater()) {
    SectorSize = TCachedFileReader::GetSectorSize(AFileName);
    if (!UsableSectorSize(SectorSize)) SectorSize = 0;
    if (SectorSize != 0) Flags |= FILE_FLAG_NO_BUFFERING;
  }
  return Flags;
}

}  // namespace

void TCachedFileReader::OpenHandle(DWORD Flags, const TFileOpener* Opener) {
  // A NUL in the name would stop the system's name short, at another file's.
  if (FileName.find('\0') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseOpenFailure("Cannot read file:\r%s", FileName);
  }
  Handle = Opener != nullptr ? (*Opener)(Flags)
                             : CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           Flags, 0);
  if (!HandleIsFile(Handle)) RaiseOpenFailure("Cannot read file:\r%s", FileName);
  DWORD SizeHigh = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD SizeLow = GetFileSize(Handle, &SizeHigh);
  // INVALID_FILE_SIZE is also the low half of a size; only the code tells a
  // failure. A disk file without a size cannot be read to its end; the size
  // of any other file is not used.
  if (SizeLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    const DWORD Code = GetLastError();
    if (GetFileType(Handle) == FILE_TYPE_DISK) {
      CloseHandle(Handle);
      Handle = INVALID_HANDLE_VALUE;
      SetLastError(Code);
      RaiseLastOSErrorOr(ERROR_READ_FAULT);
    }
    FileSize = 0;
    return;
  }
  FileSize = static_cast<int64_t>((static_cast<uint64_t>(SizeHigh) << 32) | SizeLow);
}

void TCachedFileReader::Refuse(const char* Fmt) {
  CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
  throw EBrimsel(Format(Fmt, {FileName}));
}

void TCachedFileReader::Open(const std::string& AFileName, bool Async) {
  int32_t SectorSize = 0;
  const DWORD Flags = Async ? AsyncFlags(AFileName, SectorSize) : FILE_FLAG_SEQUENTIAL_SCAN;
  FileName = AFileName;
  OpenHandle(Flags);
  // A short read ends the data, which is only so for a file of a known size:
  // a pipe gives what its writer has written so far.
  if (GetFileType(Handle) != FILE_TYPE_DISK) Refuse("Cannot read file, because it is no disk file:\r%s");
  PrepareFileBuffer(*this, bkReader, Handle, Async, SectorSize, FileReaderCallback);
  if (FileSize == 0 && Block.Used > 0) {
    // A file that reports no size yet gives data (/proc) is read a page at a
    // time, and its first short read is not its end.
    TFirstFailure Failure;
    Failure.Run([this] { TBrimsel::Done(); });
    Refuse("Cannot read file, because it holds more than its size says:\r%s");
  }
}

void TCachedFileReader::OpenAny(const std::string& AFileName, bool Async) {
  OpenAny(AFileName, Async, StreamReaderCallback);
}

void TCachedFileReader::OpenAny(const std::string& AFileName, bool Async, TBrimselCallback StreamCallback) {
  const TFileOpener Opener = [this](DWORD Flags) {
    return CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, 0);
  };
  OpenAnyThrough(AFileName, Async, StreamCallback, Opener);
}

void TCachedFileReader::OpenAnyThrough(const std::string& AFileName, bool Async, TBrimselCallback StreamCallback,
                                       const TFileOpener& Opener) {
  FileName = AFileName;
  // Opened for synchronous reads first: a pipe cannot be opened a second time
  // (its writer may be gone by then), a disk file can.
  OpenHandle(FILE_FLAG_SEQUENTIAL_SCAN, &Opener);
  const bool Sized = GetFileType(Handle) == FILE_TYPE_DISK && FileSize > 0;
  // A file that one block holds leaves a worker nothing to overlap: the first
  // read is waited for at once, and the one after it finds the end. The
  // handle at hand reads it, without a second open.
  if (Sized && Async && FileSize > BlockSize) {
    CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    int32_t SectorSize = 0;
    const DWORD Flags = AsyncFlags(AFileName, SectorSize);
    OpenHandle(Flags, &Opener);
    PrepareFileBuffer(*this, bkReader, Handle, true, SectorSize, FileReaderCallback);
    return;
  }
  if (!Sized) FileSize = 0;
  PrepareFileBuffer(*this, bkReader, Handle, false, 0, Sized ? FileReaderCallback : StreamCallback);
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

int32_t TCachedFileReader::StreamReaderCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  const HANDLE Handle = static_cast<TCachedFileReader*>(Sender)->Handle;
  auto* const Into = static_cast<uint8_t*>(Data);
  int32_t Count = 0;
  while (Count < Size) {
    DWORD Got = 0;
    SetLastError(ERROR_SUCCESS);
    if (!ReadFile(Handle, Into + Count, static_cast<DWORD>(Size - Count), &Got, nullptr)) {
      const DWORD Code = GetLastError();
      if (Code == kBrokenPipe || Code == kPipeNotConnected) break;  // the writer has gone: the end of the data
      RaiseLastOSErrorOr(ERROR_READ_FAULT);
    }
    if (Got == 0) break;
    Count += static_cast<int32_t>(Got);
  }
  return Count;
}

int32_t TCachedFileReader::ArrivalReaderCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  DWORD Got = 0;
  SetLastError(ERROR_SUCCESS);
  if (!ReadFile(static_cast<TCachedFileReader*>(Sender)->Handle, Data, static_cast<DWORD>(Size), &Got, nullptr)) {
    const DWORD Code = GetLastError();
    if (Code == kBrokenPipe || Code == kPipeNotConnected) return 0;  // the writer has gone: the end of the data
    RaiseLastOSErrorOr(ERROR_READ_FAULT);
  }
  return static_cast<int32_t>(Got);
}

}  // namespace Brimsels
