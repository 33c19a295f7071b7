// Space reserved ahead of a writer's position. Once a file's writes have
// passed a few MiB, the blocks ahead of them are allocated in one call
// (fallocate with FALLOC_FL_KEEP_SIZE, so the file's size stays that of the
// bytes written): ext4 then finds each page's block already there, where its
// delayed allocation would otherwise account for every 4 KiB as it is
// written. What is reserved past the last byte is given back when the handle
// is closed.
#pragma once

#include <cstdint>

namespace Brimsels::Win32 {

// Called before a write of the bytes [Offset, End) of Fd: reserves ahead
// when End has passed what is reserved, on a handle CreateFileA opened
// without FILE_SHARE_WRITE and not for appending only (no other writer can
// then be writing the file). A file system that cannot reserve,
// or a reservation that fails (a full disk among others), ends the
// reservations of this handle; the write itself is made either way and meets
// its own outcome.
void ReserveAhead(int Fd, uint64_t Offset, uint64_t End);

// At CloseHandle, once nothing is in flight on Fd: when anything was
// reserved on it, the file is cut back to its own size, which frees every
// block past its end; then Fd's record is forgotten.
void ReleaseReserved(int Fd);

// At CloseHandle of a handle inherited across fork: Fd's record is
// forgotten and the file left as it is (the parent's close cuts it).
void ForgetReserved(int Fd);

}  // namespace Brimsels::Win32
