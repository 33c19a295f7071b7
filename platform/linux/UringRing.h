// The io_uring back end of the overlapped requests: a pool of small rings of
// the process, each carrying one request at a time. A request belongs to its
// record, not to the thread that started it: whichever thread uses the record
// next (in the order its callers keep) waits for it on its ring. Without
// liburing at build time these calls report that no ring can be had, and the
// fallback carries everything.
#pragma once

#include <cstdint>

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

namespace uring {

// True when the calling thread may start requests on a ring: asked once per
// thread, which then takes a ring of the pool or makes one. A thread whose
// io_uring_enter is refused (EPERM, EACCES, ENOSYS: a sandbox that lets the
// ring be made but not entered) has that request made synchronously and is on
// the fallback from then on.
bool Available();

// Starts the positioned request of Ov on a ring (Available() must have been
// true); with no ring to be had it is made at once. Ov reads STATUS_PENDING
// until the request is complete; then its Internal and InternalHigh hold the
// outcome. Returns false, and changes nothing, when Ov already has a request
// in flight.
bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite);

// True when Ov has a request in flight on a ring, whichever thread started it.
bool Owns(const OVERLAPPED* Ov);

// Completes the request of Ov (Block), or takes in only the completion
// already there (!Block).
void Complete(OVERLAPPED* Ov, bool Block);

// Completes every request in flight on Fd. The caller of Fd keeps every
// other use of it away meanwhile.
void CompleteAllOn(int Fd);

}  // namespace uring

}  // namespace Brimsels
