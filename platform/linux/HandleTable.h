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
};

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

}  // namespace Brimsels::Win32
