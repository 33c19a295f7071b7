#include <Brimsels/platform/linux/Win32File.h>

#include <unistd.h>

#include <cerrno>
#include <string>

#include <Brimsels/platform/linux/CreatedNames.h>
#include <Brimsels/platform/linux/Eintr.h>
#include <Brimsels/platform/linux/HandleTable.h>
#include <Brimsels/platform/linux/IoThread.h>
#include <Brimsels/platform/linux/Overlapped.h>
#include <Brimsels/platform/linux/Preallocate.h>
#include <Brimsels/platform/linux/ShareModes.h>
#include <Brimsels/platform/linux/SyncIo.h>
#include <Brimsels/platform/linux/SysCalls.h>
#include <Brimsels/platform/linux/UringRing.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/linux/Win32Misc.h>

namespace Brimsels::Win32 {

namespace {

int OpenRetrying(const char* Name, int Flags) {
  return RetryOnEintr([&] { return sys::Open(Name, Flags, 0666); });
}

// Closes a descriptor on a failure path, keeping the error being reported.
void Discard(int Fd) {
  const int Saved = errno;
  sys::Close(Fd);
  errno = Saved;
}

// True when the directory that would hold Name does not exist, which makes a
// missing file a missing path.
bool ParentMissing(const char* Name) {
  std::string Parent(Name);
  while (Parent.size() > 1 && Parent.back() == '/') Parent.pop_back();
  const size_t Slash = Parent.rfind('/');
  if (Slash == std::string::npos) return false;  // the current directory exists
  Parent.resize(Slash == 0 ? 1 : Slash);
  const int Fd = OpenRetrying(Parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return true;
  sys::Close(Fd);
  return false;
}

// A hint over the whole file; posix_fadvise reports EINTR by its result.
void Advise(int Fd, int Advice) {
  while (sys::Fadvise(Fd, 0, 0, Advice) == EINTR) {
  }
}

// The read-ahead of a file no larger than this already covers the whole
// file (the usual default window is 128 KiB), so the hint of sequential
// reading would change nothing there.
constexpr off_t kWithinFirstReadAhead = 128 * 1024;

// The open itself; returns the handle, or INVALID_HANDLE_VALUE with the
// reason in GetLastError. *Type is the file's type where the open found it,
// else FILE_TYPE_UNKNOWN; *Size its size where no open that keeps to the share
// modes can change it while the handle lives (see RememberOpenSize), else -1.
HANDLE OpenFile(const char* Name, DWORD Access, DWORD ShareMode, DWORD Disposition, DWORD Flags, DWORD* Type,
                int64_t* Size) {
  *Type = FILE_TYPE_UNKNOWN;
  *Size = -1;
  if (Name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // O_NOCTTY: a terminal opened by its name (a pty's far end, /dev/tty1) is
  // read or written, never made the controlling terminal of a process that
  // has none, whose session would then be hung up when the terminal closes.
  int OpenFlags = O_CLOEXEC | O_NOCTTY;
  const bool Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  // Append access alone: every write goes to the end of the file as it is
  // then, past whatever others have appended meanwhile.
  if ((Access & FILE_APPEND_DATA) != 0 && (Access & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0) OpenFlags |= O_APPEND;
  if ((Access & (GENERIC_READ | FILE_READ_DATA)) != 0 && Writes) {
    OpenFlags |= O_RDWR;
  } else if (Writes) {
    OpenFlags |= O_WRONLY;
  } else {
    OpenFlags |= O_RDONLY;
  }
  bool Truncate = false;
  switch (Disposition) {
    case CREATE_NEW: OpenFlags |= O_CREAT | O_EXCL; break;
    // No O_TRUNC: a file is emptied only once its share check has passed, so
    // an open that is refused leaves another opener's file as it was.
    case CREATE_ALWAYS: OpenFlags |= O_CREAT; Truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: OpenFlags |= O_CREAT; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  const bool Unbuffered = (Flags & FILE_FLAG_NO_BUFFERING) != 0;

  const auto OpenAs = [&](int As) {
    int F = OpenRetrying(Name, As | (Unbuffered ? O_DIRECT : 0));
    if (F < 0 && Unbuffered && errno == EINVAL) F = OpenRetrying(Name, As);  // no O_DIRECT here
    return F;
  };
  // A file that may be created is created only where there is none, and
  // the one that is there is opened otherwise, so that the open knows which
  // it was: Windows then answers ERROR_ALREADY_EXISTS, and FlushFileBuffers
  // syncs a created file's name. The creation is tried first: a new file
  // then costs one call, as before (one more for an existing one, whose
  // truncation costs far more).
  int Fd;
  bool Created = false;
  const bool MayCreate = Disposition == CREATE_ALWAYS || Disposition == OPEN_ALWAYS;
  if (MayCreate) {
    Fd = OpenAs(OpenFlags | O_EXCL);
    Created = Fd >= 0;
    if (Fd < 0 && errno == EEXIST) {
      Fd = OpenAs(OpenFlags & ~O_CREAT);
      // Removed meanwhile, or a symbolic link to nothing: opened as before,
      // which creates the file (or, in a race, finds another opener's,
      // whose directory a sync then costs only time).
      if (Fd < 0 && errno == ENOENT) {
        Fd = OpenAs(OpenFlags);
        Created = Fd >= 0;
      }
    }
  } else {
    Fd = OpenAs(OpenFlags);
    Created = Fd >= 0 && Disposition == CREATE_NEW;
  }
  if (Fd < 0) {
    const int Err = errno;
    // Windows refuses to open a directory as a file with "access denied".
    SetLastError(Err == ENOENT && ParentMissing(Name) ? ERROR_PATH_NOT_FOUND
                 : Err == EISDIR                      ? ERROR_ACCESS_DENIED
                                                      : ErrnoToWin32(Err));
    return INVALID_HANDLE_VALUE;
  }

  // A directory is no file to read or write. The open for writing refused
  // one already (EISDIR, access denied); one for reading only is asked here.
  struct stat St {};
  bool Known = false;
  DWORD Code = ERROR_SUCCESS;
  if (!Writes) {
    if (RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) != 0) {
      Code = ErrnoToWin32(errno);
    } else if (S_ISDIR(St.st_mode)) {
      Code = ERROR_ACCESS_DENIED;
    }
    Known = Code == ERROR_SUCCESS;
  }
  bool Checked = false;
  if (Code == ERROR_SUCCESS) Code = TakeShare(Fd, Access, ShareMode, &Checked);
  if (Code == ERROR_SUCCESS && Truncate) {
    // The size is taken now that the open is let in. An empty file is left
    // alone: truncating it changes nothing, yet makes ext4 write the whole
    // file back at close (its guard for a file rewritten after a truncation),
    // which would cost a writer milliseconds in its Done.
    if (RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) != 0) {
      Code = ErrnoToWin32(errno);
    } else if (S_ISREG(St.st_mode) && St.st_size > 0 && RetryOnEintr([&] { return sys::Ftruncate(Fd, 0); }) != 0) {
      Code = ErrnoToWin32(errno);
    }
    Known = Code == ERROR_SUCCESS;
  }
  if (Code != ERROR_SUCCESS) {
    Discard(Fd);
    SetLastError(Code);
    return INVALID_HANDLE_VALUE;
  }

  if (Unbuffered) {
    // Empty the cache of this file: dirty pages cannot be dropped, so they are
    // written first. Both are hints; a failure changes nothing for the caller.
    RetryOnEintr([&] { return sys::Fdatasync(Fd); });
    Advise(Fd, POSIX_FADV_DONTNEED);
  }
  // The hint widens the read-ahead, so it is given where there is something
  // to read ahead: a descriptor that can read, of a file that is not known
  // to fit in the first read-ahead anyway.
  const bool Reads = (Access & (GENERIC_READ | FILE_READ_DATA)) != 0;
  const bool Small = Known && S_ISREG(St.st_mode) && St.st_size <= kWithinFirstReadAhead;
  if ((Flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0 && Reads && !Small) Advise(Fd, POSIX_FADV_SEQUENTIAL);
  // FILE_FLAG_WRITE_THROUGH is not mapped: the writer relies on nothing more
  // than the data reaching the file in order.
  if (Known) *Type = FileTypeOfMode(St.st_mode);
  if (Known && Checked && !Writes && (ShareMode & FILE_SHARE_WRITE) == 0 && S_ISREG(St.st_mode)) *Size = St.st_size;
  if (Created) RememberCreated(Fd, Name);
  SetLastError(MayCreate && !Created ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Fd;
}

BOOL Outcome(DWORD Code) {
  if (Code == ERROR_SUCCESS) return TRUE;
  SetLastError(Code);
  return FALSE;
}

}  // namespace

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void*,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  DWORD Type = FILE_TYPE_UNKNOWN;
  int64_t Size = -1;
  const HANDLE Handle =
      OpenFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes, &Type, &Size);
  const DWORD Code = GetLastError();
  RememberCreateFile(TCreateFileCall{lpFileName != nullptr ? lpFileName : "", dwDesiredAccess, dwShareMode,
                                     dwCreationDisposition, dwFlagsAndAttributes, Handle});
  RememberFileType(Handle, Type);
  if (Size >= 0) RememberOpenSize(Handle, Size);
  SetLastError(Code);
  return Handle;
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped) {
  if (lpOverlapped != nullptr)
    return StartOverlapped(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, false);
  DWORD Done = 0;
  const DWORD Code = InheritedHandle(HandleMode(hFile))
                         ? ERROR_INVALID_HANDLE
                         : SyncTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead, -1, &Done);
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = Done;
  return Outcome(Code);
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               OVERLAPPED* lpOverlapped) {
  // The transfer only reads the memory of a write.
  void* Buf = const_cast<void*>(lpBuffer);
  if (lpOverlapped != nullptr)
    return StartOverlapped(hFile, Buf, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped, true);
  DWORD Done = 0;
  const DWORD Code = InheritedHandle(HandleMode(hFile))
                         ? ERROR_INVALID_HANDLE
                         : SyncTransfer(hFile, true, Buf, nNumberOfBytesToWrite, -1, &Done);
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = Done;
  return Outcome(Code);
}

BOOL CloseHandle(HANDLE hObject) {
  if (hObject < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (bool Closed = false; CloseDescriptorlessEvent(hObject, &Closed)) {
    if (!Closed) SetLastError(ERROR_INVALID_HANDLE);
    return Closed ? TRUE : FALSE;
  }
  if (InheritedHandle(HandleMode(hObject))) {
    // The parent's open file: its share marks and its reserved blocks are
    // the parent's to release, and no request of this process is on it.
    ForgetReserved(hObject);
    ForgetHandle(hObject);
    sys::Close(hObject);
    return TRUE;
  }
  // No request may outlive its handle: its memory would still be in use.
  iothread::CompleteAllOn(hObject);
  uring::CompleteAllOn(hObject);
  ReleaseReserved(hObject);  // no block allocated past the end outlives the handle
  // The share marks go with the handle. io_uring drops its own reference to
  // the file a moment after a completion, a child forked meanwhile holds one
  // until it closes or execs, and the locks of an open file description last
  // until its last reference is gone, so such a handle's marks are released
  // here rather than left to close; otherwise the next open that shares less
  // could meet a sharing violation. Any other handle's go with its close, one
  // call fewer for each small file. A handle beyond the table may be one of
  // CreateFileA's too, so its marks are dropped as well.
  if (HandleMode(hObject) != THandleMode::Unknown && MarksMayOutliveClose(hObject)) ReleaseShare(hObject);
  ForgetHandle(hObject);
  ForgetCreated(hObject);
  // Linux releases the descriptor even when close reports EINTR; retrying
  // could close a descriptor another thread has just been given.
  if (sys::Close(hObject) != 0 && errno != EINTR) {
    SetLastError(ErrnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) {
  int64_t Found = 0;
  if (!TakeOpenSize(hFile, &Found)) {
    struct stat St {};
    if (RetryOnEintr([&] { return sys::Fstat(hFile, &St); }) != 0) {
      SetLastError(ErrnoToWin32(errno));
      return INVALID_FILE_SIZE;
    }
    Found = St.st_size;
  }
  const auto Size = static_cast<uint64_t>(Found);
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(Size >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a size whose low half is 0xFFFFFFFF from a failure
  return static_cast<DWORD>(Size);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  if (InheritedHandle(HandleMode(hFile))) {
    SetLastError(ERROR_INVALID_HANDLE);  // the position is the parent's as well
    return INVALID_SET_FILE_POINTER;
  }
  int Whence;
  switch (dwMoveMethod) {
    case FILE_BEGIN: Whence = SEEK_SET; break;
    case FILE_CURRENT: Whence = SEEK_CUR; break;
    case FILE_END: Whence = SEEK_END; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  // Without a high half the distance is the signed 32-bit value alone.
  const int64_t Distance =
      lpDistanceToMoveHigh != nullptr
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                 static_cast<uint32_t>(lDistanceToMove))
          : static_cast<int64_t>(lDistanceToMove);
  const off_t Position = RetryOnEintr([&] { return sys::Lseek(hFile, static_cast<off_t>(Distance), Whence); });
  if (Position < 0) {
    SetLastError(ErrnoToWin32(errno));
    return INVALID_SET_FILE_POINTER;
  }
  const auto P = static_cast<uint64_t>(Position);
  if (lpDistanceToMoveHigh != nullptr) {
    *lpDistanceToMoveHigh = static_cast<LONG>(P >> 32);
  } else if ((P >> 32) != 0) {
    // The new position does not fit the one 32-bit result the caller takes.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  SetLastError(ERROR_SUCCESS);  // tells a low half of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(P);
}

DWORD GetFileAttributesA(const char* lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  // O_PATH needs no permission on the file itself.
  const int Fd = OpenRetrying(lpFileName, O_PATH | O_CLOEXEC);
  if (Fd < 0) {
    const int Err = errno;
    SetLastError(Err == ENOENT && ParentMissing(lpFileName) ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(Err));
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat St {};
  const bool Ok = RetryOnEintr([&] { return sys::Fstat(Fd, &St); }) == 0;
  const int Err = errno;
  sys::Close(Fd);
  if (!Ok) {
    SetLastError(ErrnoToWin32(Err));
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return S_ISDIR(St.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
  switch (nStdHandle) {
    case STD_INPUT_HANDLE: return 0;
    case STD_OUTPUT_HANDLE: return 1;
    case STD_ERROR_HANDLE: return 2;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_HANDLE_VALUE;
  }
}

}  // namespace Brimsels::Win32
