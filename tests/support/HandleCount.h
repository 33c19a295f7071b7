// How many descriptors (Linux) or handles (Windows) the process holds, as the
// system counts them, so that a test sees what an object leaves open after
// its teardown, whoever opened it.
#pragma once

#include <cstdint>

// The system's count for this process; -1 when the system does not tell.
int64_t OpenHandleCount();
