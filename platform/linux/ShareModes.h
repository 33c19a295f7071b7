// Windows' share modes between the opens of one file, kept with open file
// description (OFD) locks on a few ranges far past any data, so that they hold
// between two opens of one process as well as across processes.
//
// Invariant: each open handle with access marks what it has and denies, and no two marks conflict.
//
// Two opens conflict when one has an access (GENERIC_READ, GENERIC_WRITE) that
// the other's share mode does not allow (FILE_SHARE_READ, FILE_SHARE_WRITE). An
// open with neither access marks nothing and is refused by nothing, as on
// Windows.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>

namespace Brimsels::Win32 {

// Decides the open of Fd (just opened, with the access given) against every
// open already on its file and, when it may go ahead, marks it. Returns 0, or
// ERROR_SHARING_VIOLATION when it conflicts (nothing is then marked), or the
// Win32 code of a failed lock call. A file system without these locks, and a
// file on which another program holds a POSIX lock over the share ranges, are
// opened without any check; no open waits for a lock that is not ours.
// *Checked, when given, tells whether the open was decided and marked (true)
// or let in without the check (false).
DWORD TakeShare(int Fd, DWORD Access, DWORD ShareMode, bool* Checked = nullptr);

// Drops every mark of Fd. Called before the descriptor is closed: io_uring
// keeps its own reference to the file a moment after a completion, and a lock
// of an open file description lasts until its last reference is gone.
void ReleaseShare(int Fd);

}  // namespace Brimsels::Win32
