// Where the test suite reaches into the back end. The back end calls these at
// fixed points; the installed library's own versions (Seam.cpp) let every call
// through and remember nothing, and the test programs link the suite's in
// their place (platform/testing/linux), which count and fail system calls,
// keep what each CreateFileA was given and force the choices a test needs.
#pragma once

#include <cstddef>

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include <Brimsels/platform/testing/HandleInfo.h>
#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels::sys {

// Asked before every system call of the back end, and for every transfer
// request the io_uring back end submits: false with *Errno set when the call
// must fail (nothing is done), or true with *Count possibly reduced.
bool Intercept(Op Call, size_t* Count, int* Errno);

}  // namespace Brimsels::sys

namespace Brimsels::Win32 {

// A CreateFileA call has ended (Call.Result is its handle, or
// INVALID_HANDLE_VALUE); a handle of the table is being forgotten.
void NoteCreateFile(const TCreateFileCall& Call);
void NoteHandleForgotten(HANDLE Handle);

// The bytes per sector GetDiskFreeSpaceA is to report, or 0 for the device's own.
DWORD BytesPerSectorOverride();

// GetDiskFreeSpaceA is asked about this root (null: the current folder's).
void NoteSectorQueryRoot(const char* Root);

}  // namespace Brimsels::Win32

namespace Brimsels {

// True with *Backend set while every new request is forced onto one back end;
// false while the back end makes its own choice.
bool IoBackendForcedByCaller(TIoBackend* Backend);

}  // namespace Brimsels
