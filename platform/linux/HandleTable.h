// The layer's own bookkeeping of the handles CreateFileA made: how each was
// opened. A test program also remembers the whole call, through the seam
// (see platform/testing/HandleInfo.h for what a test may read back).
#pragma once

#include <Brimsels/platform/testing/HandleInfo.h>

namespace Brimsels::Win32 {

// Remembers a CreateFileA call as the last one of the process and, when it
// succeeded, as the arguments of its handle.
void RememberCreateFile(const TCreateFileCall& Call);

// Forgets what was remembered of Handle (it is being closed, or its number
// now belongs to something CreateFileA did not make).
void ForgetHandle(HANDLE Handle);

enum class THandleMode : uint8_t {
  Unknown,     // inside the table and not made by CreateFileA (or no descriptor at all)
  Sync,        // opened without FILE_FLAG_OVERLAPPED
  Overlapped,  // opened with FILE_FLAG_OVERLAPPED
  OverlappedUnbuffered,  // with FILE_FLAG_OVERLAPPED and FILE_FLAG_NO_BUFFERING
  Untracked,   // beyond the table: whether CreateFileA made it, and how, is not known
  Inherited,   // made by CreateFileA in the parent of this process, before its fork
};

// True when Handle is a handle of the parent's that this process inherited
// across fork: it moves no byte, takes no lock and leaves the file as it is,
// since the parent may still be using the same open file (its position, its
// share marks). Closing it closes this process's descriptor and nothing else.
inline bool InheritedHandle(THandleMode Mode) { return Mode == THandleMode::Inherited; }

// How Handle was opened; one relaxed load, for the transfer paths.
THandleMode HandleMode(HANDLE Handle);

// Whether Handle was opened with FILE_SHARE_WRITE, so that another writer may
// be at the file through its own handle. True of a handle beyond the table
// (how it was opened is not known), false of one CreateFileA did not make.
bool HandleSharesWrites(HANDLE Handle);

// Whether Handle writes only at the end of its file (append access alone,
// O_APPEND), so that other writers may append beside it. True of a handle
// beyond the table, false of one CreateFileA did not make.
bool HandleAppends(HANDLE Handle);

// The file type (GetFileType's FILE_TYPE_*) CreateFileA found for Handle,
// which no later call changes; FILE_TYPE_UNKNOWN (0) when it was not taken,
// or for a handle beyond the table or forgotten.
void RememberFileType(HANDLE Handle, DWORD Type);
DWORD RememberedFileType(HANDLE Handle);

// The size CreateFileA found for Handle, where no open that keeps to the share
// modes can change it while Handle is open (Handle cannot write, and denies
// writing to every later open, and the share check was made): the first
// GetFileSize takes it instead of asking again, a moment after the open
// (a reader asks at once). Taken once: later calls ask the system, since a
// program that ignores share modes may still write.
void RememberOpenSize(HANDLE Handle, int64_t Size);
// True, with *Size, when Handle has a size from its open still untaken.
bool TakeOpenSize(HANDLE Handle, int64_t* Size);

// The share marks of a handle are locks of its open file description, which
// close drops when the descriptor is the description's last reference. Two
// things can hold another: io_uring, for a moment after a completion of a
// request on the handle, and a child forked while the handle was open. Such a
// handle's marks are let go before its close; any other one's go with it.
void NoteRingUse(HANDLE Handle);
// True when Handle's marks may outlive its descriptor's close: io_uring has
// had one of its requests, the process forked since its open, or it lies
// beyond the table.
bool MarksMayOutliveClose(HANDLE Handle);

}  // namespace Brimsels::Win32
