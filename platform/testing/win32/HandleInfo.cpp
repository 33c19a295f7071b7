// What the CreateFileA hook remembers per handle. Handle values are not small
// numbers on Windows, so the table is a map; the hooks reach it from any
// thread, so it is guarded by a slim reader/writer lock, which takes no
// construction and calls nothing that comes back through a hook.
#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Brimsels/platform/testing/win32/HandleTable.h>
#include <Brimsels/platform/testing/win32/Hooks.h>

namespace Brimsels {

namespace sys {
namespace {

struct THandleEntry {
  TCreateFileCall Info;
  std::vector<std::pair<const OVERLAPPED*, DWORD>> WaitFaults;  // only records with a fault
};

struct TTable {
  std::unordered_map<HANDLE, THandleEntry> Handles;
  TCreateFileCall LastCall;
  std::string LastRoot;  // of the last GetDiskFreeSpaceA call
};

// Invariant: every access to the table holds GTableLock. The table is made on
// first use (the installer makes it before any hook can run) and never
// destroyed, so hooks called while the process ends still find it.
SRWLOCK GTableLock = SRWLOCK_INIT;
TTable& Table() {
  static TTable* const T = new TTable;
  return *T;
}

std::atomic<DWORD> GBytesPerSectorOverride{0};

class TShared final {
 public:
  TShared() { AcquireSRWLockShared(&GTableLock); }
  ~TShared() { ReleaseSRWLockShared(&GTableLock); }
  TShared(const TShared&) = delete;
  TShared& operator=(const TShared&) = delete;
};

class TExclusive final {
 public:
  TExclusive() { AcquireSRWLockExclusive(&GTableLock); }
  ~TExclusive() { ReleaseSRWLockExclusive(&GTableLock); }
  TExclusive(const TExclusive&) = delete;
  TExclusive& operator=(const TExclusive&) = delete;
};

}  // namespace

void RememberCreateFile(const TCreateFileCall& Call) {
  TExclusive Lock;
  TTable& T = Table();
  T.LastCall = Call;
  if (Call.Result != INVALID_HANDLE_VALUE && Call.Result != nullptr) T.Handles[Call.Result] = THandleEntry{Call, {}};
}

bool HandleKnown(HANDLE Handle) {
  TShared Lock;
  return Table().Handles.count(Handle) != 0;
}

BOOL CloseAndForget(HANDLE Handle, BOOL(WINAPI* Close)(HANDLE)) {
  TExclusive Lock;
  const BOOL Closed = Close(Handle);
  const DWORD Code = GetLastError();
  if (Closed) Table().Handles.erase(Handle);
  SetLastError(Code);
  return Closed;
}

void SetWaitFault(HANDLE Handle, const OVERLAPPED* Overlapped, DWORD Code) {
  TExclusive Lock;
  auto It = Table().Handles.find(Handle);
  if (It == Table().Handles.end()) return;
  auto& Faults = It->second.WaitFaults;
  auto Old = std::find_if(Faults.begin(), Faults.end(), [&](const auto& F) { return F.first == Overlapped; });
  if (Old != Faults.end()) Faults.erase(Old);
  if (Code != 0) Faults.emplace_back(Overlapped, Code);
}

DWORD WaitFault(HANDLE Handle, const OVERLAPPED* Overlapped) {
  TShared Lock;
  auto It = Table().Handles.find(Handle);
  if (It == Table().Handles.end()) return 0;
  for (const auto& F : It->second.WaitFaults)
    if (F.first == Overlapped) return F.second;
  return 0;
}

DWORD BytesPerSectorOverride() { return GBytesPerSectorOverride.load(std::memory_order_relaxed); }

void RememberSectorQuery(const char* Root) {
  TExclusive Lock;
  Table().LastRoot = Root != nullptr ? Root : "";
}

}  // namespace sys

bool QueryHandleInfo(HANDLE Handle, TCreateFileCall& Info) {
  sys::RequireHooks();
  sys::TShared Lock;
  const auto& Handles = sys::Table().Handles;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return false;
  Info = It->second.Info;
  return true;
}

std::string LastSectorQueryRoot() {
  sys::RequireHooks();
  sys::TShared Lock;
  return sys::Table().LastRoot;
}

TCreateFileCall LastCreateFileCall() {
  sys::RequireHooks();
  sys::TShared Lock;
  return sys::Table().LastCall;
}

void OverrideBytesPerSector(DWORD BytesPerSector) {
  sys::RequireHooks();
  sys::GBytesPerSectorOverride.store(BytesPerSector, std::memory_order_relaxed);
}

}  // namespace Brimsels
