// The layer's own view of the back-end choice.
#pragma once

#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

// The machinery for a request the calling thread starts now on a file opened
// with (Unbuffered) or without FILE_FLAG_NO_BUFFERING, as CurrentIoBackend
// describes; Uring only where the thread has a ring. WaitedAtOnce: the
// caller of the handle has waited for each of its requests as soon as it
// started it, so a buffered one is made at once (Sync) unless a back end is
// forced.
TIoBackend ChooseIoBackend(bool Unbuffered, bool WaitedAtOnce = false);

}  // namespace Brimsels
