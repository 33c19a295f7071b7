// Overlapped requests: started by ReadFile/WriteFile with an OVERLAPPED
// record, completed by GetOverlappedResult.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels::Win32 {

// With bWait TRUE: completes the request and gives its count; FALSE with the
// reason in GetLastError when it failed. A read at or past the end of the file
// fails with ERROR_HANDLE_EOF and count 0, as on Windows. Asked again, it gives
// the same outcome again.
BRIMSELS_PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* lpOverlapped,
                         DWORD* lpNumberOfBytesTransferred, BOOL bWait);

// The overlapped half of ReadFile and WriteFile: starts the positioned request
// of Ov on a back end and returns FALSE with ERROR_IO_PENDING; its
// outcome, a refusal included, comes from GetOverlappedResult. On a handle
// opened without FILE_FLAG_OVERLAPPED the transfer is made at once at Ov's
// position, as Windows does.
BOOL StartOverlapped(HANDLE Handle, void* Buf, DWORD Count, DWORD* Transferred, OVERLAPPED* Ov,
                     bool IsWrite);

// Windows cancels the request of lpOverlapped on hFile (every request on it
// when lpOverlapped is null). Neither io_uring's file requests nor the
// fallback's can be taken back, and both end promptly, so here the record's
// request is completed instead, whichever thread started it. TRUE when there was one in flight,
// else FALSE with ERROR_NOT_FOUND.
BRIMSELS_PLATFORM_API BOOL CancelIoEx(HANDLE hFile, OVERLAPPED* lpOverlapped);

}  // namespace Brimsels::Win32
