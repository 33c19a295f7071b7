// The io_uring back end of the overlapped requests: one ring per thread, made
// on first use, holding that thread's requests in a small fixed table of
// slots keyed by their OVERLAPPED record. Without liburing at build time these
// calls report that no ring can be had, and the fallback carries everything.
#pragma once

#include <cstdint>

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

namespace uring {

// True when the calling thread has a ring that takes new requests, making it
// on first use. A thread whose io_uring_enter is refused (EPERM, EACCES,
// ENOSYS: a sandbox that lets the ring be made but not entered) has that
// request made synchronously and is on the fallback from then on.
bool Available();

// Starts the positioned request of Ov on the thread's ring (Available() must
// have been true). Ov reads STATUS_PENDING until the request is complete;
// then its Internal and InternalHigh hold the outcome. Returns false, and
// changes nothing, when Ov already has a request in flight.
bool Start(OVERLAPPED* Ov, int Fd, void* Buf, DWORD Count, uint64_t Offset, bool IsWrite);

// True when Ov has a request in flight on the calling thread's ring.
bool Owns(const OVERLAPPED* Ov);

// Completes the request of Ov if it is one of the thread's (Block), or takes
// in only the completions already there (!Block). Completions of other
// requests met meanwhile are stored into their own records.
void Complete(OVERLAPPED* Ov, bool Block);

// Completes every request of the thread that is in flight on Fd.
void CompleteAllOn(int Fd);

}  // namespace uring

}  // namespace Brimsels
