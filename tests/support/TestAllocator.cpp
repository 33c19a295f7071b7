#include "support/TestAllocator.h"

#include <cstddef>
#include <cstdlib>

#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

namespace {

// std::aligned_alloc is missing from the Windows C library; both kinds of
// result go back through AlignedFree.
void* AlignedAlloc(size_t Alignment, size_t Bytes) {
#ifdef _WIN32
  return _aligned_malloc(Bytes == 0 ? 1 : Bytes, Alignment);
#else
  return std::aligned_alloc(Alignment, (Bytes + Alignment - 1) / Alignment * Alignment);
#endif
}

void AlignedFree(void* P) {
#ifdef _WIN32
  _aligned_free(P);
#else
  std::free(P);
#endif
}

}  // namespace

TTestAllocator* TTestAllocator::Current = nullptr;

TTestAllocator::TTestAllocator() : FPrevious(SetPageAllocator({Allocate, Release})) {
  if (Current != nullptr) std::abort();
  Current = this;
}

TTestAllocator::~TTestAllocator() {
  SetPageAllocator(FPrevious);
  Current = nullptr;
  // What is still live was leaked by the test (Live() said so) and is left to
  // the leak checker.
}

void* TTestAllocator::Allocate(size_t Bytes) {
  TTestAllocator& Self = *Current;
  if (++Self.Requests == Self.FailNth) OutOfMemoryError();
  void* Base;
  uint8_t* Result;
  if (Self.PageOffset < 0) {
    Base = AlignedAlloc(alignof(std::max_align_t), Bytes);  // what malloc gives
    Result = static_cast<uint8_t*>(Base);
  } else {
    // A page-aligned allocation one page longer, entered PageOffset bytes in.
    Base = AlignedAlloc(PageSize, (Bytes + 2 * PageSize - 1) / PageSize * PageSize);
    Result = static_cast<uint8_t*>(Base) + Self.PageOffset;
  }
  if (Base == nullptr) OutOfMemoryError();
  Self.FBases[Result] = Base;
  ++Self.Allocations;
  return Result;
}

void TTestAllocator::Release(void* P) noexcept {
  TTestAllocator* Self = Current;
  if (Self != nullptr) {
    auto It = Self->FBases.find(P);
    if (It != Self->FBases.end()) {
      AlignedFree(It->second);
      Self->FBases.erase(It);
      ++Self->Releases;
      return;
    }
  }
  std::free(P);  // allocated before this allocator came, by the run-time allocator
}
