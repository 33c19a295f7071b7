/*
 * Plays the far side of a buffer in memory. Transfer looks up the call's fault, logs the size,
 * then appends to Written or copies from Source. Blocks given to Hold stay as they are until the
 * destructor makes them accessible and frees them.
 */
#include "support/MemoryMedium.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Brimsels;

// First rounds Origin up to a page boundary: with 4096-byte pages, 0x5010 gives 0x6000, while
// 0x5000 stays.
void ProtectBlock(const TPageBlock& Block, bool Protect) {
  // The page that holds the allocation's start may hold the allocator's own
  // bookkeeping too; it stays accessible.
  const uintptr_t First = (reinterpret_cast<uintptr_t>(Block.Origin) + PageSize - 1) & ~uintptr_t{PageSize - 1};
  const uintptr_t End = reinterpret_cast<uintptr_t>(Block.Data) + static_cast<uintptr_t>(Block.Size) + PageSize;
#ifdef _WIN32
  DWORD Old = 0;
  if (!VirtualProtect(reinterpret_cast<void*>(First), End - First, Protect ? PAGE_NOACCESS : PAGE_READWRITE, &Old))
    std::abort();  // a test tool that cannot guard proves nothing
#else
  if (mprotect(reinterpret_cast<void*>(First), End - First, Protect ? PROT_NONE : PROT_READ | PROT_WRITE) != 0)
    std::abort();  // a test tool that cannot guard proves nothing
#endif
}

TMemoryMedium::~TMemoryMedium() {
  for (TPageBlock& Block : Held) {
    ProtectBlock(Block, false);
    FreePageBlock(Block);
  }
}

void TMemoryMedium::FailNth(int32_t Nth, TFault Fault, int32_t By) {
  FFaultNth = Nth;
  FFault = Fault;
  FBy = By;
}

TFault TMemoryMedium::NextFault() const {
  // Asked has one entry per call made, failed ones included: with two logged, FailNth(3) hits the
  // next call.
  return static_cast<int32_t>(Asked.size()) + 1 == FFaultNth ? FFault : TFault::None;
}

int32_t TMemoryMedium::Transfer(TBrimselKind Kind, void* Data, int32_t Size) {
  // Must come before the push_back, which would move the count on to the following call.
  const TFault Fault = NextFault();
  Asked.push_back(Size);
  if (Fault == TFault::Throw || Fault == TFault::Stuck)
    throw EMediumFault("medium fault at call " + std::to_string(Asked.size()));
  int32_t Count = Size;
  if (Kind == bkReader)
    Count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(Size), Source.size() - ReadPos));
  // A reader with 3 bytes left, asked for 10 with By at 1, moves 2.
  if (Fault == TFault::Short) Count = std::max(0, Count - FBy);
  if (Kind == bkWriter) {
    Written.append(static_cast<const char*>(Data), static_cast<size_t>(Count));
  } else {
    std::memcpy(Data, Source.data() + ReadPos, static_cast<size_t>(Count));
    ReadPos += static_cast<size_t>(Count);
  }
  return Count;
}

void TMemoryMedium::Hold(const TPageBlock& Block) { Held.push_back(Block); }

int32_t TMediumBuffer::MediumCallback(TBrimsel* Sender, void* Data, int32_t Size) {
  auto* Self = static_cast<TMediumBuffer*>(Sender);
  return Self->Medium->Transfer(Self->Kind, Data, Size);
}
