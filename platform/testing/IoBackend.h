// Which machinery carries the overlapped requests of the calling thread.
#pragma once

namespace Brimsels {

// Windows carries every overlapped request itself, so there is no choice to make there.
enum class TIoBackend {
#ifdef _WIN32
  Native  // the system's own overlapped I/O
#else
  Thread,  // an I/O thread of the process's pool carries the request while the caller works
  Uring,   // io_uring through liburing: the kernel carries the request while the caller works
  Sync     // the fallback: the transfer is made at the start, its outcome kept for the wait
#endif
};

// The back end of the calling thread's requests on a file opened without
// FILE_FLAG_NO_BUFFERING. On Linux that is an I/O thread; a file opened with
// the flag (O_DIRECT) is given to the thread's io_uring ring where it can have
// one. A ring is made on first use; when it cannot be made (no liburing at
// build time, EPERM from a container's seccomp profile or the
// io_uring_disabled sysctl, ENOSYS on an old kernel) those requests take the
// I/O thread. BRIMSELS_SYNC_IO=1 in the environment forces the fallback for
// the whole process, and BRIMSELS_IO=thread, uring or sync (read once) picks
// one machinery for every file, to compare them. A thread that may run on one
// CPU only uses the fallback for the requests it starts while that lasts: a
// second thread, the kernel's or ours, could only take turns with it there.
// On Windows it is always Native.
TIoBackend CurrentIoBackend();

// Makes every request started from now on, process-wide, use Backend (the
// fallback where Backend cannot be had), whatever the file and the CPUs; only
// BRIMSELS_SYNC_IO=1 stays stronger. Only while no request is in flight. Does
// nothing on Windows. A hook of the test-only library brimsels_platform_testhooks: the
// installed library has no such switch.
void ForceIoBackend(TIoBackend Backend);

// ForceIoBackend(Sync) (true), or back to the choice described above (false).
// A hook of brimsels_platform_testhooks too.
void ForceSyncIo(bool Force);

const char* IoBackendName(TIoBackend Backend);

}  // namespace Brimsels
