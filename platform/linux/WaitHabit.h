// How soon the caller of each overlapped handle waits for its requests. A
// caller that waits for a request as soon as it has started it (a reader for
// its first block, a writer for its last, every transfer of a small file) has
// nothing to do meanwhile, so handing the request to an I/O thread only adds
// the thread's wake to the transfer. Such requests are made at once on the
// caller's thread; the first wait that comes later than a moment after its
// start shows a caller that works while its requests run, and from then on
// that handle's requests go to an I/O thread. A read made at once is the
// handle's last: a reader waits at once for its first block because it has
// nothing else yet, and it reads every later block while it works through the
// one before (made at once, the second block's read came in series with the
// first, a cold file's slowest two).
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

// True while Handle's caller has waited for every request at once: its next
// buffered request is made at once. False for a handle beyond the table.
bool WaitsAtOnce(HANDLE Handle);

// A request of Handle was made at once and has just ended: a write's wait
// is awaited to learn the habit; a read ends it.
void NoteMadeAtOnce(HANDLE Handle, bool IsWrite);

// Handle's caller waits for (or asks after) a request now.
void NoteWait(HANDLE Handle);

// Handle is new, or gone: its caller is not known yet.
void ForgetWaitHabit(HANDLE Handle);

}  // namespace Brimsels::Win32
