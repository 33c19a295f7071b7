// The layer's own view of the back-end choice.
#pragma once

#include <Brimsels/platform/testing/IoBackend.h>

namespace Brimsels {

// The machinery for a request the calling thread starts now on a file opened
// with (Unbuffered) or without FILE_FLAG_NO_BUFFERING, as CurrentIoBackend
// describes; Uring only where the thread has a ring.
TIoBackend ChooseIoBackend(bool Unbuffered);

}  // namespace Brimsels
