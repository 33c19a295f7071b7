// The overlapped half of ReadFile and WriteFile.
#pragma once

#include "platform/Win32.h"

// Starts the positioned request of Ov on the thread's back end and returns
// FALSE with ERROR_IO_PENDING; its outcome, a refusal included, comes from
// GetOverlappedResult. On a handle opened without FILE_FLAG_OVERLAPPED the
// transfer is made at once at Ov's position, as Windows does.
BOOL StartOverlapped(HANDLE Handle, void* Buf, DWORD Count, DWORD* Transferred, OVERLAPPED* Ov,
                     bool IsWrite);
