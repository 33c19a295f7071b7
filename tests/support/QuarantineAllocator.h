// Installs itself as the page allocator while it lives and never hands a
// released block back to the system at once: the block is filled with a
// poison byte and kept. A transfer still in flight on a released block then
// shows: a read lands in the poison (Intact() turns false), a write takes the
// poison to the file (a byte the test data never holds). The destructor frees
// everything that was kept. One at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <Brimsels/core/PageBlock.h>

using Brimsels::TPageAllocator;

class TQuarantineAllocator {
 public:
  static constexpr uint8_t Poison = 0xFF;

  TQuarantineAllocator();
  ~TQuarantineAllocator();
  TQuarantineAllocator(const TQuarantineAllocator&) = delete;
  TQuarantineAllocator& operator=(const TQuarantineAllocator&) = delete;

  // Blocks allocated and not yet released.
  int32_t Live() const { return static_cast<int32_t>(FLive.size()); }
  // True while every released block still holds nothing but the poison.
  bool Intact() const;

  int32_t FailNth = 0;  // the allocation (from 1, as the seam counts) that raises EOutOfMemory; 0: none
  int32_t Requests = 0;

 private:
  struct TKept {
    uint8_t* P;
    size_t Bytes;
  };
  static void* Allocate(size_t Bytes);
  static void Release(void* P) noexcept;

  static TQuarantineAllocator* Current;
  TPageAllocator FPrevious;
  std::map<void*, size_t> FLive;
  std::vector<TKept> FKept;
};
