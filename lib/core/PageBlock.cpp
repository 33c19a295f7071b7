#include <Brimsels/core/PageBlock.h>

#include <atomic>
#include <cstring>

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/Check.h>
#include <Brimsels/platform/rtl/HandOver.h>

namespace Brimsels {

// Invariant of every block AllocPageBlock made: Data = Origin + Lead is a
// multiple of the page, and Lead + Size + Tail is exactly what was allocated.

namespace {

void* RuntimeAllocate(size_t Bytes) { return GetMem(Bytes); }
void RuntimeRelease(void* P) noexcept { FreeMem(P); }

TPageAllocator Allocator{RuntimeAllocate, RuntimeRelease};

// With the run time's allocator, the blocks released last are kept, up to
// kKept, for the next allocations of the same size. Without them a program
// that writes or reads many small files one after another has the C library
// hand each file's blocks back to the system at its Done (they lie on top of
// the heap) and fault them in again, zeroed, at the next Open: a 64 KiB file
// written with a worker took 36 us to copy its bytes into a fresh block
// against 1 us into one used before. Another allocator (a test's) gets every
// release at once.
constexpr int kKept = 2;

// Invariant: a kept block belongs to no page block; each place of Kept is
// null or a kept block, whose first word holds the size of its allocation.
// No lock: a lock held by another thread at a fork would stay held in the
// child. Constant-initialised, so that a block released while the objects
// of static duration are destroyed (a writer's at exit) still finds it.
std::atomic<void*> Kept[kKept];
// Set once the kept blocks have been freed at exit: a block released after
// that (by an object of static duration destroyed later) is freed at once.
std::atomic<bool> Closed{false};

// Frees the kept blocks when the objects of static duration are destroyed,
// so that a program's end leaves nothing of the library's allocated (a
// memory checker sees every block given back). An object destroyed before
// it returns its blocks to the places, one destroyed after it frees them.
struct TKeptAtExit {
  constexpr TKeptAtExit() = default;
  TKeptAtExit(const TKeptAtExit&) = delete;
  TKeptAtExit& operator=(const TKeptAtExit&) = delete;
  ~TKeptAtExit() {
    Closed.store(true, std::memory_order_release);
    for (std::atomic<void*>& Place : Kept)
      if (void* const P = Place.exchange(nullptr, std::memory_order_acquire)) {
        TakeOver(P);
        RuntimeRelease(P);
      }
  }
};
TKeptAtExit KeptAtExit;

bool Keeps() { return Allocator.Allocate == RuntimeAllocate && Allocator.Release == RuntimeRelease; }

size_t KeptSize(const void* P) {
  size_t Bytes;
  std::memcpy(&Bytes, P, sizeof Bytes);
  return Bytes;
}

void* Allocate(size_t Bytes) {
  if (Keeps()) {
    // Newest first: the block released last is the likeliest still in the
    // caches (a writer's block that was just filled and written, a reader's
    // that was just consumed), and the first allocation of the next Open
    // (the worker's block, which the next transfer reads or fills) gets it.
    for (int I = kKept - 1; I >= 0; --I) {
      if (Kept[I].load(std::memory_order_relaxed) == nullptr) continue;
      void* const P = Kept[I].exchange(nullptr, std::memory_order_acquire);
      if (P == nullptr) continue;
      TakeOver(P);
      if (KeptSize(P) == Bytes) return P;
      // Another size: back in its place; a block another thread put there
      // meanwhile is freed instead.
      HandOver(P);
      if (void* const Other = Kept[I].exchange(P, std::memory_order_acq_rel)) {
        TakeOver(Other);
        RuntimeRelease(Other);
      }
    }
  }
  return Allocator.Allocate(Bytes);
}

// P takes the newest place; the block kept longest is freed when every
// place is taken.
void Release(void* P, size_t Bytes) noexcept {
  if (Keeps() && !Closed.load(std::memory_order_acquire)) {
    std::memcpy(P, &Bytes, sizeof Bytes);
    HandOver(P);
    void* Out = Kept[kKept - 1].exchange(P, std::memory_order_acq_rel);
    // Each block that comes out was handed over by the thread that put it in.
    for (int I = kKept - 2; I >= 0 && Out != nullptr; --I) {
      TakeOver(Out);
      HandOver(Out);
      Out = Kept[I].exchange(Out, std::memory_order_acq_rel);
    }
    if (Out != nullptr) {
      TakeOver(Out);
      RuntimeRelease(Out);
    }
    return;
  }
  Allocator.Release(P);
}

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
      Allocate(static_cast<size_t>(Lead) + static_cast<size_t>(Size) +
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
  Release(Block.Origin, static_cast<size_t>(Block.Lead) + static_cast<size_t>(Block.Size) +
                           static_cast<size_t>(Block.Tail));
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
  // The byte in front of the carried bytes must be the block's own too (a
  // reader's caller writes a length byte there), so the lead must exceed Count.
  if (Dest.Lead > Count) {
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
