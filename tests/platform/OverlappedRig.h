// What the overlapped tests of both platforms share: records at a position,
// and starting and waiting for a request the way the file worker does, most
// often of one block (BlockSize) of test bytes (support/TestBytes.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>
#include "support/TestBytes.h"

using namespace Brimsels::Win32;
using Brimsels::HandleIsFile;
using Brimsels::SysErrorMessage;

// OVERLAPPED records, each with its own manual-reset event, as Windows wants
// them when several requests are in flight on one handle: a wait on a record
// without an event waits on the handle, which any completion signals. The
// Linux back end takes no notice of the event. The events go with the object,
// so it must outlive every wait on its records.
class TRecords final {
 public:
  TRecords() = default;
  ~TRecords() {
    for (HANDLE E : FEvents) CloseHandle(E);
  }
  TRecords(const TRecords&) = delete;
  TRecords& operator=(const TRecords&) = delete;

  OVERLAPPED At(uint64_t Position) {
    OVERLAPPED Ov{};
    Ov.Offset = static_cast<DWORD>(Position);
    Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);
    Ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Windows fails with NULL, the Linux back end with INVALID_HANDLE_VALUE.
    EXPECT_TRUE(Ov.hEvent != HANDLE{} && HandleIsFile(Ov.hEvent)) << SysErrorMessage(GetLastError());
    FEvents.push_back(Ov.hEvent);
    return Ov;
  }

 private:
  std::vector<HANDLE> FEvents;
};

struct TOutcome {
  BOOL Ok;
  DWORD Count;
  DWORD Code;  // GetLastError after a failure, else 0
};

inline TOutcome Wait(HANDLE H, OVERLAPPED& Ov) {
  DWORD Count = 12345;
  const BOOL Ok = GetOverlappedResult(H, &Ov, &Count, TRUE);
  return {Ok, Count, Ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError()};
}

inline void ExpectOutcome(const TOutcome& O, BOOL Ok, DWORD Count, DWORD Code) {
  EXPECT_EQ(O.Ok, Ok);
  EXPECT_EQ(O.Count, Count);
  EXPECT_EQ(O.Code, Code) << SysErrorMessage(O.Code);
}

// A request's memory must outlive it: a temporary would be gone while the
// system still reads it.
void StartWrite(HANDLE H, std::string&& Data, OVERLAPPED& Ov) = delete;

// Starts a request the way the worker does: the start's own result is only
// checked to be the pending report (which wine, and the Linux back end, always
// give for a request on a file opened for overlapped I/O).
inline void StartWrite(HANDLE H, const std::string& Data, OVERLAPPED& Ov) {
  DWORD Count = 0;
  EXPECT_FALSE(WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &Count, &Ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
}

inline void StartRead(HANDLE H, std::string& Buf, OVERLAPPED& Ov) {
  DWORD Count = 0;
  EXPECT_FALSE(ReadFile(H, Buf.data(), static_cast<DWORD>(Buf.size()), &Count, &Ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
}

// The outcome of a read however it comes: Windows may refuse a request at
// once (FALSE with its error, nothing started) or complete it before the start
// returns, where the Linux back end reports every outcome from the wait.
// Refused says which way it came.
struct TReadOutcome {
  TOutcome Outcome;
  bool Refused;
};

inline TReadOutcome ReadOutcome(HANDLE H, std::string& Buf, OVERLAPPED& Ov) {
  DWORD Count = 12345;
  if (ReadFile(H, Buf.data(), static_cast<DWORD>(Buf.size()), &Count, &Ov)) return {Wait(H, Ov), false};
  const DWORD Code = GetLastError();
  if (Code == ERROR_IO_PENDING) return {Wait(H, Ov), false};
  return {{FALSE, Count, Code}, true};
}

// The open flags of the programs: the writer's write-through, overlapped and
// sequential (0xC8000000), the reader's overlapped and sequential (0x48000000).
inline HANDLE OpenOverlappedWriter(const std::string& Name) {
  return CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, 0);
}

inline HANDLE OpenOverlappedReader(const std::string& Name) {
  return CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, 0);
}
