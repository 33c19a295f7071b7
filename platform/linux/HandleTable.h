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

// The file type (GetFileType's FILE_TYPE_*) CreateFileA found for Handle,
// which no later call changes; FILE_TYPE_UNKNOWN (0) when it was not taken,
// or for a handle beyond the table or forgotten.
void RememberFileType(HANDLE Handle, DWORD Type);
DWORD RememberedFileType(HANDLE Handle);

}  // namespace Brimsels::Win32
