// The layer's own view of the back-end choice.
#pragma once

#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

// The machinery for a request the calling thread starts now on a file opened
// with (Unbuffered) or without FILE_FLAG_NO_BUFFERING, as CurrentIoBackend
// describes; Uring only where the thread has a ring. WaitedAtOnce: the
// caller of the handle has waited for each of its requests as soon as it
// started it, so a buffered one is made at once (Sync) unless a back end is
// forced. SecondStream: the calling thread streams another handle through an
// I/O thread meanwhile (a copy's source while it writes the copy), so that a
// buffered request handed over too would keep three threads busy; with three
// CPUs or fewer to run on it is made at once instead.
TIoBackend ChooseIoBackend(bool Unbuffered, bool WaitedAtOnce = false, bool SecondStream = false);

}  // namespace Brimsels
