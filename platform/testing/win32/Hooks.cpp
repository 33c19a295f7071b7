// The hooks of the Windows seam. A statically linked program calls KERNEL32
// through its own import address table, so replacing one slot per function
// reaches every call made by the product, the tests and the statically linked
// run-time libraries (a DLL such as msvcrt.dll calls through its own table and
// is not seen). The hooks are installed by a static initializer of this file,
// before main.
//
// Each hook first asks whether CreateFileA or CreateFileW made the handle: calls on other
// handles (console, events, threads) go straight to the system, uncounted.
// A hook never calls a hooked function by name, which would come back through
// the table to itself, but through the pointer the slot held before.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include <Brimsels/platform/testing/win32/HandleTable.h>
#include <Brimsels/platform/testing/win32/Hooks.h>
#include <Brimsels/platform/testing/win32/ImportTable.h>
#include <Brimsels/platform/testing/win32/Intercept.h>

namespace Brimsels {

namespace sys {
namespace {

// The system's functions. Filled in before any slot points at a hook and never
// changed after, so the hooks read them without a lock.
struct TSystem {
  decltype(&::CreateFileA) CreateFileA;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::FlushFileBuffers) FlushFileBuffers;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::ReadFile) ReadFile;
  decltype(&::WriteFile) WriteFile;
  decltype(&::GetOverlappedResult) GetOverlappedResult;
  decltype(&::SetFilePointer) SetFilePointer;
  decltype(&::GetFileSize) GetFileSize;
  decltype(&::GetDiskFreeSpaceA) GetDiskFreeSpaceA;
  decltype(&::CancelIoEx) CancelIoEx;
  decltype(&::CreateEventA) CreateEventA;
};
TSystem System;

BOOL Refuse(DWORD Code) {
  SetLastError(Code);
  return FALSE;
}

// An overlapped start that fails with Code, as Windows answers one that never
// got under way: ReadFile and WriteFile set the record's Internal to
// STATUS_PENDING before the request goes down, and a failure given back at
// once writes nothing into the record, so it reads "in flight" for good. With
// ClearEvent the request got as far as resetting the record's event, which
// nothing sets again.
BOOL RefuseStart(LPOVERLAPPED Overlapped, LPDWORD Done, DWORD Code, bool ClearEvent) {
  if (Done != nullptr) *Done = 0;
  Overlapped->Internal = STATUS_PENDING;
  if (ClearEvent && Overlapped->hEvent != nullptr) ResetEvent(Overlapped->hEvent);
  return Refuse(Code);
}

DWORD Shortened(DWORD Count, int64_t ShortBy) {
  return ShortBy >= static_cast<int64_t>(Count) ? 0 : Count - static_cast<DWORD>(ShortBy);
}

// Whether Windows, without a program's long-path opt-in, refuses Name for
// its length: its full name (a relative one's with the current folder) is
// MAX_PATH characters or more and it does not begin with \\?\. Wine takes
// such names.
bool PastMaxPath(const std::wstring& Name) {
  if (Name.rfind(L"\\\\?\\", 0) == 0) return false;
  const DWORD Full = GetFullPathNameW(Name.c_str(), 0, nullptr, nullptr);  // the room it needs, its NUL included
  return Full > MAX_PATH;
}

std::wstring WideOf(LPCSTR Name) {
  std::wstring Wide;
  const int Length = MultiByteToWideChar(CP_ACP, 0, Name, -1, nullptr, 0);
  if (Length > 1) {
    Wide.assign(static_cast<size_t>(Length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Name, -1, Wide.data(), Length);
    Wide.resize(static_cast<size_t>(Length - 1));
  }
  return Wide;
}

HANDLE WINAPI HookCreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  TVerdict Verdict = Intercept(Op::CreateFile);
  if (!Verdict.Fail && lpFileName != nullptr && PastMaxPath(WideOf(lpFileName))) {
    Verdict.Fail = true;
    Verdict.Code = ERROR_FILENAME_EXCED_RANGE;
  }
  HANDLE Handle = INVALID_HANDLE_VALUE;
  DWORD Code = Verdict.Code;
  if (!Verdict.Fail) {
    Handle = System.CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                                dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
    Code = GetLastError();  // ERROR_ALREADY_EXISTS after a success means something
  }
  RememberCreateFile(TCreateFileCall{lpFileName != nullptr ? lpFileName : "", dwDesiredAccess, dwShareMode,
                                     dwCreationDisposition, dwFlagsAndAttributes, Handle});
  SetLastError(Code);
  return Handle;
}

// The face opens by the wide call: the same faults and bookkeeping, the name
// remembered in UTF-8.
HANDLE WINAPI HookCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  TVerdict Verdict = Intercept(Op::CreateFile);
  if (!Verdict.Fail && lpFileName != nullptr && PastMaxPath(lpFileName)) {
    Verdict.Fail = true;
    Verdict.Code = ERROR_FILENAME_EXCED_RANGE;
  }
  HANDLE Handle = INVALID_HANDLE_VALUE;
  DWORD Code = Verdict.Code;
  if (!Verdict.Fail) {
    Handle = System.CreateFileW(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                                dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
    Code = GetLastError();
  }
  std::string Name;
  if (lpFileName != nullptr) {
    const int Length = WideCharToMultiByte(CP_UTF8, 0, lpFileName, -1, nullptr, 0, nullptr, nullptr);
    if (Length > 1) {
      Name.assign(static_cast<size_t>(Length), '\0');
      WideCharToMultiByte(CP_UTF8, 0, lpFileName, -1, Name.data(), Length, nullptr, nullptr);
      Name.resize(static_cast<size_t>(Length - 1));
    }
  }
  RememberCreateFile(TCreateFileCall{Name, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                     dwFlagsAndAttributes, Handle});
  SetLastError(Code);
  return Handle;
}

BOOL WINAPI HookFlushFileBuffers(HANDLE hFile) {
  if (!HandleKnown(hFile)) return System.FlushFileBuffers(hFile);
  const TVerdict Verdict = Intercept(Op::FlushFileBuffers);
  if (Verdict.Fail) return Refuse(Verdict.Code);  // nothing flushed
  return System.FlushFileBuffers(hFile);
}

BOOL WINAPI HookCloseHandle(HANDLE hObject) {
  if (!HandleKnown(hObject)) return System.CloseHandle(hObject);
  const TVerdict Verdict = Intercept(Op::CloseHandle);
  if (Verdict.Fail) return Refuse(Verdict.Code);  // the handle stays open, and known
  return CloseAndForget(hObject, System.CloseHandle);
}

// The sector size that unbuffered transfers on Handle must keep to; 0 when it
// was not opened with FILE_FLAG_NO_BUFFERING.
DWORD UnbufferedSector(HANDLE Handle) {
  TCreateFileCall Info;
  if (!QueryHandleInfo(Handle, Info) || (Info.FlagsAndAttributes & FILE_FLAG_NO_BUFFERING) == 0) return 0;
  if (const DWORD Override = BytesPerSectorOverride()) return Override;
  std::string Root(Info.FileName.size() + MAX_PATH + 2, '\0');
  DWORD SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0;
  if (GetVolumePathNameA(Info.FileName.c_str(), Root.data(), static_cast<DWORD>(Root.size())) &&
      System.GetDiskFreeSpaceA(Root.c_str(), &SectorsPerCluster, &BytesPerSector, &FreeClusters, &TotalClusters))
    return BytesPerSector;
  return 512;  // the smallest sector there is
}

// Whether Windows would refuse this transfer on an unbuffered handle: its
// memory, count or position off the sector grid.
bool OffTheSectorGrid(HANDLE Handle, const void* Buffer, DWORD Count, const OVERLAPPED* Overlapped) {
  const DWORD Sector = UnbufferedSector(Handle);
  if (Sector == 0) return false;
  uint64_t Position;
  if (Overlapped != nullptr) {
    Position = (static_cast<uint64_t>(Overlapped->OffsetHigh) << 32) | Overlapped->Offset;
  } else {
    LONG High = 0;
    const DWORD Low = System.SetFilePointer(Handle, 0, &High, FILE_CURRENT);
    Position = (static_cast<uint64_t>(static_cast<DWORD>(High)) << 32) | Low;
  }
  return reinterpret_cast<uintptr_t>(Buffer) % Sector != 0 || Count % Sector != 0 || Position % Sector != 0;
}

// A ReadFile or WriteFile on a known handle as the verdict makes it; Issue(Count,
// Done) makes the real call with the caller's memory and record.
template <typename TIssue>
BOOL Transfer(HANDLE Handle, const TVerdict& Verdict, DWORD Count, LPDWORD Done, LPOVERLAPPED Overlapped,
              TIssue Issue) {
  if (Overlapped == nullptr) {
    if (!Verdict.Fail) return Issue(Shortened(Count, Verdict.ShortBy), Done);
    if (Done != nullptr) *Done = 0;
    return Refuse(Verdict.Code);
  }
  if (Verdict.Fail && Verdict.AtOnce) return RefuseStart(Overlapped, Done, Verdict.Code, true);  // nothing starts

  // The fault is set before the start, so that a wait on another thread
  // cannot miss it; the request itself runs in full.
  SetWaitFault(Handle, Overlapped, Verdict.Code);
  BOOL Started = Issue(Verdict.Fail ? Count : Shortened(Count, Verdict.ShortBy), Done);
  DWORD Code = GetLastError();
  if (!Started && Code != ERROR_IO_PENDING) {  // a real refusal stands for itself, as Windows leaves it
    SetWaitFault(Handle, Overlapped, 0);
    return RefuseStart(Overlapped, Done, Code, true);
  }
  if (!Started && OverlappedCompletesAtOnce()) {
    DWORD Moved = 0;
    Started = System.GetOverlappedResult(Handle, Overlapped, &Moved, TRUE);
    Code = GetLastError();
    if (Done != nullptr) *Done = Started ? Moved : 0;
    // Failed at once (a read at the end of the file): the request is over,
    // and the record is left as Windows leaves a refused one.
    if (!Started && !Verdict.Fail) return RefuseStart(Overlapped, Done, Code, true);
  } else if (!Started) {
    return Refuse(ERROR_IO_PENDING);
  }
  // Completed before the start returned: its outcome, or the fault, is the
  // start's. A success is in the record for the wait; a failure, given back
  // at once, is not.
  if (!Verdict.Fail) return TRUE;
  return RefuseStart(Overlapped, Done, Verdict.Code, true);
}

BOOL WINAPI HookReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped) {
  if (!HandleKnown(hFile))
    return System.ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
  if (OffTheSectorGrid(hFile, lpBuffer, nNumberOfBytesToRead, lpOverlapped)) {
    if (lpOverlapped != nullptr) return RefuseStart(lpOverlapped, lpNumberOfBytesRead, ERROR_INVALID_PARAMETER, false);
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  return Transfer(hFile, Intercept(Op::ReadFile), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                  [&](DWORD Count, LPDWORD Done) { return System.ReadFile(hFile, lpBuffer, Count, Done, lpOverlapped); });
}

BOOL WINAPI HookWriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (!HandleKnown(hFile))
    return System.WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
  if (OffTheSectorGrid(hFile, lpBuffer, nNumberOfBytesToWrite, lpOverlapped)) {
    if (lpOverlapped != nullptr)
      return RefuseStart(lpOverlapped, lpNumberOfBytesWritten, ERROR_INVALID_PARAMETER, false);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  return Transfer(hFile, Intercept(Op::WriteFile), nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped,
                  [&](DWORD Count, LPDWORD Done) { return System.WriteFile(hFile, lpBuffer, Count, Done, lpOverlapped); });
}

BOOL WINAPI HookGetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                    BOOL bWait) {
  if (!HandleKnown(hFile))
    return System.GetOverlappedResult(hFile, lpOverlapped, lpNumberOfBytesTransferred, bWait);
  const TVerdict Verdict = Intercept(Op::GetOverlappedResult);
  const DWORD Code = Verdict.Fail ? Verdict.Code : WaitFault(hFile, lpOverlapped);
  if (Code == 0) return System.GetOverlappedResult(hFile, lpOverlapped, lpNumberOfBytesTransferred, bWait);

  // A failure is reported only once the request has really ended, so that its
  // memory may be released. A wait that is itself faulted waits for that; a
  // request whose start was faulted may still be polled while it runs.
  DWORD Moved = 0;
  if (!System.GetOverlappedResult(hFile, lpOverlapped, &Moved, Verdict.Fail ? TRUE : bWait) &&
      GetLastError() == ERROR_IO_INCOMPLETE)
    return FALSE;
  if (lpNumberOfBytesTransferred != nullptr) *lpNumberOfBytesTransferred = 0;
  return Refuse(Code);
}

BOOL WINAPI HookCancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
  if (!HandleKnown(hFile)) return System.CancelIoEx(hFile, lpOverlapped);
  const TVerdict Verdict = Intercept(Op::CancelIo);
  if (Verdict.Fail) return Refuse(Verdict.Code);  // the request runs on
  if (Verdict.Hit) return TRUE;                   // taken, and the device ignores it: the request runs on
  return System.CancelIoEx(hFile, lpOverlapped);
}

HANDLE WINAPI HookCreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                              LPCSTR lpName) {
  const TVerdict Verdict = Intercept(Op::CreateEvent);
  if (Verdict.Fail) {
    SetLastError(Verdict.Code);
    return nullptr;
  }
  return System.CreateEventA(lpEventAttributes, bManualReset, bInitialState, lpName);
}

DWORD WINAPI HookSetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  if (HandleKnown(hFile)) {
    const TVerdict Verdict = Intercept(Op::SetFilePointer);
    if (Verdict.Fail) {  // the pointer does not move
      SetLastError(Verdict.Code);
      return INVALID_SET_FILE_POINTER;
    }
  }
  return System.SetFilePointer(hFile, lDistanceToMove, lpDistanceToMoveHigh, dwMoveMethod);
}

DWORD WINAPI HookGetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  if (HandleKnown(hFile)) {
    const TVerdict Verdict = Intercept(Op::GetFileSize);
    if (Verdict.Fail) {
      SetLastError(Verdict.Code);
      return INVALID_FILE_SIZE;
    }
  }
  return System.GetFileSize(hFile, lpFileSizeHigh);
}

// With a sector size set, the cluster keeps its real size in bytes (at least
// one sector), and the cluster counts follow it.
BOOL WINAPI HookGetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                                  LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  RememberSectorQuery(lpRootPathName);
  const TVerdict Verdict = Intercept(Op::GetDiskFreeSpace);
  if (Verdict.Fail) return Refuse(Verdict.Code);
  DWORD SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0;
  if (!System.GetDiskFreeSpaceA(lpRootPathName, &SectorsPerCluster, &BytesPerSector, &FreeClusters, &TotalClusters))
    return FALSE;
  const DWORD Sector = BytesPerSectorOverride();
  if (Sector != 0 && Sector != BytesPerSector) {
    const uint64_t Cluster = static_cast<uint64_t>(SectorsPerCluster) * BytesPerSector;
    const uint64_t NewSectors = Cluster / Sector != 0 ? Cluster / Sector : 1;
    const uint64_t NewCluster = NewSectors * Sector;
    const auto Clamp = [](uint64_t V) { return V > 0xFFFFFFFFu ? DWORD{0xFFFFFFFFu} : static_cast<DWORD>(V); };
    FreeClusters = Clamp(FreeClusters * Cluster / NewCluster);
    TotalClusters = Clamp(TotalClusters * Cluster / NewCluster);
    SectorsPerCluster = Clamp(NewSectors);
    BytesPerSector = Sector;
  }
  if (lpSectorsPerCluster != nullptr) *lpSectorsPerCluster = SectorsPerCluster;
  if (lpBytesPerSector != nullptr) *lpBytesPerSector = BytesPerSector;
  if (lpNumberOfFreeClusters != nullptr) *lpNumberOfFreeClusters = FreeClusters;
  if (lpTotalNumberOfClusters != nullptr) *lpTotalNumberOfClusters = TotalClusters;
  return TRUE;
}

// Puts one hook in place; Slot first gets the system's function, from the
// import table or, when the program does not import it, from KERNEL32 itself
// (another hook may still call it).
template <typename TFunction>
bool Install(const char* Name, TFunction Hook, TFunction& Slot) {
  static_assert(std::is_pointer_v<TFunction>);
  HMODULE Kernel = GetModuleHandleA("KERNEL32.DLL");
  Slot = reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(Kernel, Name)));
  void* Original = nullptr;
  switch (iat::ReplaceImport("KERNEL32.DLL", Name, reinterpret_cast<void*>(Hook), &Original)) {
    case iat::TReplace::Done:
      Slot = reinterpret_cast<TFunction>(Original);
      return true;
    case iat::TReplace::NotImported: return Slot != nullptr;
    case iat::TReplace::Refused: return false;
  }
  return false;
}

bool InstallAll() {
  RememberCreateFile(TCreateFileCall{});  // makes the table before any hook can reach it
  bool Ok = true;
  Ok &= Install("CreateFileA", &HookCreateFileA, System.CreateFileA);
  Ok &= Install("CreateFileW", &HookCreateFileW, System.CreateFileW);
  Ok &= Install("FlushFileBuffers", &HookFlushFileBuffers, System.FlushFileBuffers);
  Ok &= Install("CloseHandle", &HookCloseHandle, System.CloseHandle);
  Ok &= Install("ReadFile", &HookReadFile, System.ReadFile);
  Ok &= Install("WriteFile", &HookWriteFile, System.WriteFile);
  Ok &= Install("GetOverlappedResult", &HookGetOverlappedResult, System.GetOverlappedResult);
  Ok &= Install("SetFilePointer", &HookSetFilePointer, System.SetFilePointer);
  Ok &= Install("GetFileSize", &HookGetFileSize, System.GetFileSize);
  Ok &= Install("GetDiskFreeSpaceA", &HookGetDiskFreeSpaceA, System.GetDiskFreeSpaceA);
  Ok &= Install("CancelIoEx", &HookCancelIoEx, System.CancelIoEx);
  Ok &= Install("CreateEventA", &HookCreateEventA, System.CreateEventA);
  return Ok;
}

const bool GInstalled = InstallAll();

}  // namespace

void RequireHooks() {
  if (GInstalled) return;
  std::fputs("brimsels_platform_testhooks: the KERNEL32 import slots could not be replaced\n", stderr);
  std::abort();
}

}  // namespace sys

}  // namespace Brimsels
