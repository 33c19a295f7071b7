// The memory stream, saved to a file in one piece.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/rtl/Stream.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// A stream over one contiguous memory block that grows as needed; growth
// failure raises EStreamError "Out of memory while expanding memory stream".
class BRIMSELS_PLATFORM_API TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int32_t Origin) override;

  // Creates FileName through a TFileStream in create mode and writes the whole
  // content with one write call; a short write raises EWriteError
  // "Stream write error".
  void SaveToFile(const std::string& FileName);

  void* Memory() const { return FMemory; }

 private:
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
};

}  // namespace Brimsels
