// Installs itself as the page allocator while it lives: counts what page
// blocks allocate and release, can place every result a chosen distance past
// a page boundary, and can refuse a chosen allocation. One at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include <Brimsels/core/PageBlock.h>

using Brimsels::TPageAllocator;

class TTestAllocator {
 public:
  TTestAllocator();
  ~TTestAllocator();
  TTestAllocator(const TTestAllocator&) = delete;
  TTestAllocator& operator=(const TTestAllocator&) = delete;

  int32_t Live() const { return Allocations - Releases; }

  int32_t PageOffset = -1;  // >= 0: every result lies this many bytes past a page boundary
  int32_t FailNth = 0;      // the request (from 1, as the seam counts) that raises EOutOfMemory; 0: none
  int32_t Requests = 0;
  int32_t Allocations = 0;
  int32_t Releases = 0;

 private:
  static void* Allocate(size_t Bytes);
  static void Release(void* P) noexcept;

  static TTestAllocator* Current;
  TPageAllocator FPrevious;
  std::map<void*, void*> FBases;  // each result and what the system allocator returned for it
};
