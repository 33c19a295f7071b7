#include "support/QuarantineAllocator.h"

#include <cstdlib>
#include <cstring>

#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

TQuarantineAllocator* TQuarantineAllocator::Current = nullptr;

TQuarantineAllocator::TQuarantineAllocator() : FPrevious(SetPageAllocator({Allocate, Release})) {
  if (Current != nullptr) std::abort();
  Current = this;
}

TQuarantineAllocator::~TQuarantineAllocator() {
  SetPageAllocator(FPrevious);
  Current = nullptr;
  for (const TKept& K : FKept) std::free(K.P);
  // Blocks still live were leaked by the code under test (Live() said so) and
  // are left to the leak checker.
}

bool TQuarantineAllocator::Intact() const {
  for (const TKept& K : FKept)
    for (size_t I = 0; I < K.Bytes; ++I)
      if (K.P[I] != Poison) return false;
  return true;
}

void* TQuarantineAllocator::Allocate(size_t Bytes) {
  TQuarantineAllocator& Self = *Current;
  if (++Self.Requests == Self.FailNth) OutOfMemoryError();
  void* P = std::malloc(Bytes);
  if (P == nullptr) OutOfMemoryError();
  Self.FLive[P] = Bytes;
  return P;
}

void TQuarantineAllocator::Release(void* P) noexcept {
  TQuarantineAllocator* Self = Current;
  if (Self != nullptr) {
    const auto It = Self->FLive.find(P);
    if (It != Self->FLive.end()) {
      std::memset(P, Poison, It->second);
      Self->FKept.push_back({static_cast<uint8_t*>(P), It->second});
      Self->FLive.erase(It);
      return;
    }
  }
  std::free(P);  // allocated before this allocator came, by the run-time allocator
}
