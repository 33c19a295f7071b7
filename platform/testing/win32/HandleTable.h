// The seam's bookkeeping of the handles CreateFileA made, for the hooks (see
// platform/testing/HandleInfo.h for what tests may read back).
#pragma once

#include <Brimsels/platform/testing/HandleInfo.h>

namespace Brimsels {

namespace sys {

// Remembers a CreateFileA call as the last one of the process and, when it
// made a handle, as that handle's arguments.
void RememberCreateFile(const TCreateFileCall& Call);

// Whether CreateFileA made Handle and it has not been closed since.
bool HandleKnown(HANDLE Handle);

// Closes a known Handle through Close and, when that succeeds, forgets it in
// the same step: a CreateFileA on another thread that is given the same value
// is remembered only after the old handle is forgotten.
BOOL CloseAndForget(HANDLE Handle, BOOL(WINAPI* Close)(HANDLE));

// The error that waits on the request of Overlapped on Handle must report
// (0: the request's own outcome). Set by each start on that record, and
// forgotten with the handle.
void SetWaitFault(HANDLE Handle, const OVERLAPPED* Overlapped, DWORD Code);
DWORD WaitFault(HANDLE Handle, const OVERLAPPED* Overlapped);

// Remembers the root a GetDiskFreeSpaceA call was given (nullptr: none).
void RememberSectorQuery(const char* Root);

// The value OverrideBytesPerSector set; 0 for none.
DWORD BytesPerSectorOverride();

}  // namespace sys

}  // namespace Brimsels
