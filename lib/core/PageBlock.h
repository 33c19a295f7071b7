// One heap allocation holding a page-aligned data area, with room in front of
// it (the lead, where a reader puts the unread end of the previous block) and
// at least one page of room behind it (the tail, where a writer may run past
// the end of the data area).
#pragma once

#include <cstddef>
#include <cstdint>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The unit of every block: data areas start on it and are whole multiples of it.
constexpr int32_t PageSize = 4096;

// The data pages of the block under every file writer and file reader, and of
// their worker's, which must be the same size since the two exchange blocks at
// each flush; BlockSize is that block's data area in bytes.
constexpr int32_t BlockPages = 64;
constexpr int32_t BlockSize = BlockPages * PageSize;  // 262144 bytes

// The room a writer keeps behind its data area for stores that run past its
// end: before a flush, Remaining may go as far down as -OverflowRoom. Every
// block's tail room is at least this.
constexpr int32_t OverflowRoom = PageSize;

// One allocation: lead room, the data area, tail room.
struct TPageBlock {
  void* Origin = nullptr;   // the allocation as the allocator returned it; nullptr once released
  int32_t Lead = 0;         // bytes from Origin to Data, 1 to 4096 more than the lead pages asked for
  uint8_t* Data = nullptr;  // start of the data area, a multiple of 4096
  int32_t Size = 0;         // bytes in the data area: BufferPages * 4096
  int32_t Used = 0;         // valid bytes for the current transfer; set by its users, not by allocation
  int32_t Tail = 0;         // bytes behind Data + Size, 4096 to 8191
};
// On a 32-bit build the record is exactly six 32-bit fields, as its users lay it out.
static_assert(sizeof(void*) != 4 || sizeof(TPageBlock) == 24, "TPageBlock is six 32-bit fields");

// Allocates LeadPages * 4096 + BufferPages * 4096 + 8192 bytes and fills in
// every field but Used. Allocation failure raises EOutOfMemory.
BRIMSELS_API void AllocPageBlock(int32_t LeadPages, int32_t BufferPages, TPageBlock& Block);

// Releases the allocation if there is one and sets Origin to nullptr; no other
// field changes, so releasing twice is harmless.
BRIMSELS_API void FreePageBlock(TPageBlock& Block) noexcept;

// Exchanges all six fields, and with them the ownership of the allocations.
BRIMSELS_API void SwapPageBlocks(TPageBlock& A, TPageBlock& B) noexcept;

// Copies Count bytes from the start of Src's tail room to Dest.Data. Dest and
// Src may be the same block.
BRIMSELS_API void CarryOverflow(TPageBlock& Dest, const TPageBlock& Src, int32_t Count) noexcept;

// Places the Count bytes that end at Src.Data + Src.Size immediately in front
// of Dest.Data. When Dest's lead is no longer than Count, Dest is replaced by a
// new block with a lead of whole pages for Count, keeping Dest's Used and
// (when Dest is not Src) its data. Dest and Src may be the same block. A failed
// growth raises EOutOfMemory and leaves both blocks untouched.
BRIMSELS_API void CarryTail(TPageBlock& Dest, const TPageBlock& Src, int32_t Count);

// The allocator under every page block: the run-time allocator unless a test
// installs another (to fix the alignment of its results, or to make it fail).
// An allocator returns at least the bytes asked for, or raises.
struct TPageAllocator {
  void* (*Allocate)(size_t Bytes);    // at least Bytes bytes, any alignment; raises on failure
  void (*Release)(void* P) noexcept;  // frees what Allocate returned
};
BRIMSELS_API TPageAllocator SetPageAllocator(TPageAllocator Allocator);  // returns the previous one

}  // namespace Brimsels
