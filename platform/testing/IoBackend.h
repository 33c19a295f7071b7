// Which machinery carries the overlapped requests of the calling thread.
#pragma once

enum class TIoBackend {
  Uring,  // io_uring through liburing: the request runs while the caller works
  Sync    // the fallback: the transfer is made at the start, its outcome kept for the wait
};

// The back end of the calling thread. Its ring is made on first use; when it
// cannot be made (no liburing at build time, EPERM from a container's seccomp
// profile or the io_uring_disabled sysctl, ENOSYS on an old kernel) the thread
// uses the fallback. BRIMSELS_SYNC_IO=1 in the environment forces the
// fallback for the whole process.
TIoBackend CurrentIoBackend();

// Forces the fallback (true) or lets threads use io_uring again (false) for
// requests started from now on, process-wide. Only while no request is in flight.
void ForceSyncIo(bool Force);

const char* IoBackendName(TIoBackend Backend);
