// The names of the files CreateFileA created, by handle, so that the first
// FlushFileBuffers of such a handle also makes its name durable: on Linux a
// file's data reaches the device with fdatasync, but the entry of a new file
// in its directory only with an fsync of the directory. Windows has no such
// step.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

// At CreateFileA, when the open made the file Name.
void RememberCreated(HANDLE Handle, const char* Name);

// At CloseHandle: the name is forgotten.
void ForgetCreated(HANDLE Handle);

// At FlushFileBuffers, once the data is on the device: when Handle created
// its file and its name has not been synced yet, the directory that holds the
// file now (as /proc/self/fd tells, else as its name said) is synced.
// ERROR_SUCCESS, or the code of the sync that failed (which is tried again
// by the next flush). A handle beyond the table (4096) is not known to have
// created its file; its directory is synced all the same when /proc tells it.
DWORD SyncCreatedName(HANDLE Handle);

}  // namespace Brimsels::Win32
