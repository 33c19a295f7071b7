// write(2) of a whole run of bytes, for the benchmark's own files and pipes.
#pragma once

#include <cstddef>

// Writes Size bytes at Data to Fd: EINTR is retried and a short count
// continued. False when write fails or writes nothing.
bool WriteFully(int Fd, const void* Data, size_t Size);
