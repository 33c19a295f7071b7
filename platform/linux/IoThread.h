// The I/O-thread back end of the overlapped requests: a small pool of threads
// of the process, each carrying out one request at a time through the same
// synchronous transfer as the fallback, while the thread that started it goes
// on working. A request is handed over, and its outcome handed back, through
// one word of the I/O thread; each side spins on it briefly before it sleeps
// on it (a futex), so that a caller who comes back soon pays no system call
// and an I/O thread that is given its next request soon needs no wake.
//
// A request belongs to its record, not to the thread that started it: any
// thread may wait for it or complete it, in the order the callers of the
// record keep (a join, a mutex), and a request left in flight at its thread's
// end, or at exit, is carried out and completed by whoever waits for it next.
#pragma once

#include <cstdint>

#include <Brimsels/platform/Win32.h>

namespace Brimsels::iothread {

// Hands the positioned request of Ov to an I/O thread. Ov reads
// STATUS_PENDING until a Complete has taken its outcome in; then Internal and
// InternalHigh hold it. A request that the seam's faults refuse, or that no
// I/O thread can be made for, is completed here at once with its outcome.
// Returns false, and changes nothing, for a request of no bytes or a record
// already in flight: the caller then makes the transfer itself.
bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite);

// True when Ov has a request in flight here, whichever thread started it.
bool Owns(const OVERLAPPED* Ov);

// Takes the outcome of Ov's request into its record: waiting for it (Block),
// or only when the I/O thread has finished it already (!Block).
void Complete(OVERLAPPED* Ov, bool Block);

// Completes every request in flight on Fd. The caller of Fd keeps every
// other use of it away meanwhile.
void CompleteAllOn(int Fd);

// I/O threads the process has made so far (those of a parent before a fork
// not counted): a pool that is reused stays as small as the requests that
// were in flight at once.
int32_t ThreadsMade();

}  // namespace Brimsels::iothread
