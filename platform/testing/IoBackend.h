// Which machinery carries the overlapped requests of the calling thread.
#pragma once

namespace Brimsels {

// Windows carries every overlapped request itself, so there is no choice to make there.
enum class TIoBackend {
#ifdef _WIN32
  Native  // the system's own overlapped I/O
#else
  Uring,  // io_uring through liburing: the request runs while the caller works
  Sync    // the fallback: the transfer is made at the start, its outcome kept for the wait
#endif
};

// The back end of the calling thread. On Linux its ring is made on first use;
// when it cannot be made (no liburing at build time, EPERM from a container's
// seccomp profile or the io_uring_disabled sysctl, ENOSYS on an old kernel)
// the thread uses the fallback. BRIMSELS_SYNC_IO=1 in the environment forces
// the fallback for the whole process. A thread that may run on one CPU only
// uses the fallback for the requests it starts while that lasts: the ring's
// workers could only take turns with it there. On Windows it is always Native.
TIoBackend CurrentIoBackend();

// Forces the fallback (true) or lets threads use io_uring again (false) for
// requests started from now on, process-wide. Only while no request is in
// flight. Does nothing on Windows.
void ForceSyncIo(bool Force);

const char* IoBackendName(TIoBackend Backend);

}  // namespace Brimsels
