// The stream base class and its seek origins.
#pragma once

#include <cstdint>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

constexpr int32_t soFromBeginning = 0;
constexpr int32_t soFromCurrent = 1;
constexpr int32_t soFromEnd = 2;

class BRIMSELS_PLATFORM_API TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes into Buffer; returns the count read.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Writes Count bytes from Buffer; returns the count written (0 on failure).
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Moves the position; returns the new position from the start.
  virtual int64_t Seek(int64_t Offset, int32_t Origin) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  int64_t Size();
};

}  // namespace Brimsels
