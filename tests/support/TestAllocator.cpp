#include "support/TestAllocator.h"

#include <cstdlib>

#include "platform/SysUtils.h"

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
  if (Self.Requests++ == Self.FailAt) OutOfMemoryError();
  void* Base;
  uint8_t* Result;
  if (Self.PageOffset < 0) {
    Base = std::malloc(Bytes);
    Result = static_cast<uint8_t*>(Base);
  } else {
    // A page-aligned allocation one page longer, entered PageOffset bytes in.
    Base = std::aligned_alloc(PageSize, (Bytes + 2 * PageSize - 1) / PageSize * PageSize);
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
      std::free(It->second);
      Self->FBases.erase(It);
      ++Self->Releases;
      return;
    }
  }
  std::free(P);  // allocated before this allocator came, by the run-time allocator
}
