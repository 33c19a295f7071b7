// The layer's own view of the back-end choice.
#pragma once

#include "platform/testing/IoBackend.h"

// The machinery for a request the calling thread starts now on a file opened
// with (Unbuffered) or without FILE_FLAG_NO_BUFFERING, as CurrentIoBackend
// describes; Uring only where the thread has a ring.
TIoBackend ChooseIoBackend(bool Unbuffered);
