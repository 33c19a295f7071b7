// The step that the file writer's and the file reader's Open share once the
// file is open: the worker (with Async) and the buffer's Prepare, rolled back
// as a whole when any of it fails.
#pragma once

#include <cstdint>
#include <functional>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// Opens the file of a file object for its Open when the caller, not the file
// object, decides how: Flags are the file object's (FILE_FLAG_SEQUENTIAL_SCAN,
// FILE_FLAG_OVERLAPPED, FILE_FLAG_NO_BUFFERING as it needs them), the name,
// the access, the sharing and what becomes of a file that exists are the
// opener's. Returns the handle, or INVALID_HANDLE_VALUE with the last error
// set.
using TFileOpener = std::function<HANDLE(DWORD Flags)>;

// Prepares Buffer as a writer or a reader (Kind) over the open file Handle,
// with BlockPages data pages, Callback for synchronous transfers and, with
// Async, an owned overlapped worker whose requests need SectorSize alignment
// (0: none); its lead pages are the buffer's, since the two exchange blocks.
// A caller never passes a failed Open to Done, so a failure here (the
// reader's first read included) releases the worker, the block and the
// handle, sets Handle to INVALID_HANDLE_VALUE and raises the failure.
BRIMSELS_API void PrepareFileBuffer(TBrimsel& Buffer, TBrimselKind Kind, HANDLE& Handle, bool Async,
                       int32_t SectorSize, TBrimselCallback Callback);

}  // namespace Brimsels
