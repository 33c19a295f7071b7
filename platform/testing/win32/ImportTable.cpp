// A walk of the PE import directory of the executable: one descriptor per
// imported DLL (there may be several for the same DLL), each with two parallel
// arrays, the hint/name table (OriginalFirstThunk, never changed by the
// loader) and the address table (FirstThunk, filled by the loader with the
// functions' addresses). A slot is found through its name in the first array
// and replaced in the second.
#include <Brimsels/platform/testing/win32/ImportTable.h>

#include <cstring>
#include <vector>

#include <Brimsels/platform/Win32.h>

namespace Brimsels {

namespace iat {
namespace {

template <typename T>
T* At(BYTE* Base, DWORD Rva) {
  return reinterpret_cast<T*>(Base + Rva);
}

// The address-table slots of Function from Dll; empty when there are none.
std::vector<ULONG_PTR*> FindSlots(const char* Dll, const char* Function) {
  std::vector<ULONG_PTR*> Slots;
  BYTE* const Base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  if (Base == nullptr) return Slots;
  const auto* Dos = At<IMAGE_DOS_HEADER>(Base, 0);
  if (Dos->e_magic != IMAGE_DOS_SIGNATURE) return Slots;
  const auto* Nt = At<IMAGE_NT_HEADERS>(Base, static_cast<DWORD>(Dos->e_lfanew));
  if (Nt->Signature != IMAGE_NT_SIGNATURE) return Slots;
  const IMAGE_DATA_DIRECTORY& Dir = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (Dir.VirtualAddress == 0 || Dir.Size == 0) return Slots;

  for (auto* Desc = At<IMAGE_IMPORT_DESCRIPTOR>(Base, Dir.VirtualAddress); Desc->Name != 0; ++Desc) {
    if (_stricmp(At<char>(Base, Desc->Name), Dll) != 0) continue;
    // Without a hint/name table the names are gone once the loader has
    // filled the address table, so such a descriptor cannot be matched.
    if (Desc->OriginalFirstThunk == 0) continue;
    auto* Name = At<IMAGE_THUNK_DATA>(Base, Desc->OriginalFirstThunk);
    auto* Slot = At<IMAGE_THUNK_DATA>(Base, Desc->FirstThunk);
    for (; Name->u1.AddressOfData != 0; ++Name, ++Slot) {
      if (IMAGE_SNAP_BY_ORDINAL(Name->u1.Ordinal)) continue;
      const auto* ByName = At<IMAGE_IMPORT_BY_NAME>(Base, static_cast<DWORD>(Name->u1.AddressOfData));
      if (std::strcmp(reinterpret_cast<const char*>(ByName->Name), Function) == 0)
        Slots.push_back(reinterpret_cast<ULONG_PTR*>(&Slot->u1.Function));
    }
  }
  return Slots;
}

// Stores Value in Slot, making its page writable for the moment.
bool Store(ULONG_PTR* Slot, void* Value) {
  DWORD Old = 0;
  if (!VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &Old)) return false;
  // One aligned pointer store, so a thread calling through the slot meanwhile
  // sees either the old function or the new one.
  InterlockedExchangePointer(reinterpret_cast<void* volatile*>(Slot), Value);
  DWORD Ignored = 0;
  VirtualProtect(Slot, sizeof *Slot, Old, &Ignored);
  return true;
}

}  // namespace

TReplace ReplaceImport(const char* Dll, const char* Function, void* Hook, void** Original) {
  const std::vector<ULONG_PTR*> Slots = FindSlots(Dll, Function);
  if (Slots.empty()) return TReplace::NotImported;
  void* const Old = reinterpret_cast<void*>(*Slots.front());
  *Original = Old;
  for (size_t I = 0; I < Slots.size(); ++I) {
    if (Store(Slots[I], Hook)) continue;
    while (I > 0) Store(Slots[--I], Old);
    return TReplace::Refused;
  }
  return TReplace::Done;
}

}  // namespace iat

}  // namespace Brimsels
