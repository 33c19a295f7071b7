#include <Brimsels/core/PageBlock.h>

#include <cstring>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/Check.h>

namespace Brimsels {

// Invariant of every block AllocPageBlock made: Data = Origin + Lead is a
// multiple of the page, and Lead + Size + Tail is exactly what was allocated.

namespace {

void* RuntimeAllocate(size_t Bytes) { return GetMem(Bytes); }
void RuntimeRelease(void* P) noexcept { FreeMem(P); }

TPageAllocator Allocator{RuntimeAllocate, RuntimeRelease};

}  // namespace

TPageAllocator SetPageAllocator(TPageAllocator AAllocator) {
  const TPageAllocator Previous = Allocator;
  Allocator = AAllocator;
  return Previous;
}

void AllocPageBlock(int32_t LeadPages, int32_t BufferPages, TPageBlock& Block) {
  int32_t Lead = LeadPages * PageSize;
  const int32_t Size = BufferPages * PageSize;
  int32_t Tail = OverflowRoom;
  // One page more than the three parts, so that the data area can be moved up
  // to the next page boundary whatever the allocator returns.
  auto* Origin = static_cast<uint8_t*>(
      Allocator.Allocate(static_cast<size_t>(Lead) + static_cast<size_t>(Size) +
                         static_cast<size_t>(Tail) + static_cast<size_t>(PageSize)));
  const auto Misalignment =
      static_cast<int32_t>(reinterpret_cast<uintptr_t>(Origin) & static_cast<uintptr_t>(PageSize - 1));
  // An aligned result still moves the data area up by a whole page, so the
  // lead is never empty.
  Lead += PageSize - Misalignment;
  Tail += Misalignment;
  Block.Origin = Origin;
  Block.Lead = Lead;
  Block.Data = Origin + Lead;
  Block.Size = Size;
  Block.Tail = Tail;
  BRIMSELS_CHECK((reinterpret_cast<uintptr_t>(Block.Data) & static_cast<uintptr_t>(PageSize - 1)) == 0);
  BRIMSELS_CHECK(Lead > LeadPages * PageSize && Tail >= OverflowRoom && Tail < OverflowRoom + PageSize);
}

void FreePageBlock(TPageBlock& Block) noexcept {
  if (Block.Origin == nullptr) return;
  Allocator.Release(Block.Origin);
  Block.Origin = nullptr;
}

void SwapPageBlocks(TPageBlock& A, TPageBlock& B) noexcept {
  const TPageBlock T = A;
  A = B;
  B = T;
}

void CarryOverflow(TPageBlock& Dest, const TPageBlock& Src, int32_t Count) noexcept {
  // The overflow lies in Src's tail room and lands in Dest's data area.
  BRIMSELS_CHECK(Count >= 0 && Count <= Src.Tail && Count <= Dest.Size);
  std::memmove(Dest.Data, Src.Data + Src.Size, static_cast<size_t>(Count));
}

void CarryTail(TPageBlock& Dest, const TPageBlock& Src, int32_t Count) {
  BRIMSELS_CHECK(Count >= 0 && Count <= Src.Lead + Src.Size);  // within the allocation
  const uint8_t* From = Src.Data + Src.Size - Count;
  if (Dest.Lead >= Count) {
    std::memmove(Dest.Data - Count, From, static_cast<size_t>(Count));
    return;
  }
  // The lead is too short: build a block with whole lead pages for Count
  // aside, so that a failed allocation leaves both blocks as they were. Its
  // lead is at least Count + 1 bytes, and it keeps that lead for good.
  TPageBlock Grown;
  AllocPageBlock((Count + PageSize - 1) / PageSize, Src.Size / PageSize, Grown);
  std::memcpy(Grown.Data - Count, From, static_cast<size_t>(Count));
  Grown.Used = Dest.Used;
  // Data already read into another block survives the growth; a block that is
  // its own source has nothing there yet.
  if (&Dest != &Src) std::memcpy(Grown.Data, Dest.Data, static_cast<size_t>(Dest.Used));
  FreePageBlock(Dest);
  Dest = Grown;
}

}  // namespace Brimsels
