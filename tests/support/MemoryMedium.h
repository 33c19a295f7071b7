// The far side of a buffer, in memory, for tests: a writer's bytes are
// appended to Written, a reader is served from Source. Every completed
// transfer is one call; the call chosen with FailNth misbehaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include <Brimsels/platform/SysUtils.h>

using Brimsels::Exception;
using Brimsels::TBrimsel;
using Brimsels::TBrimselKind;
using Brimsels::TPageBlock;

// What the medium raises when it fails, so that a test can tell it from the
// engine's own EBrimsel.
BRIMSELS_DECLARE_EXCEPTION(EMediumFault, Exception);

enum class TFault : uint8_t {
  None,
  Short,  // the call moves By bytes fewer than it could
  Throw,  // the call raises EMediumFault and moves nothing
  Stuck,  // like Throw; through a worker the medium also keeps the block for good
};

class TMemoryMedium {
 public:
  TMemoryMedium() = default;
  // Releases the blocks a stuck transfer kept.
  ~TMemoryMedium();
  TMemoryMedium(const TMemoryMedium&) = delete;
  TMemoryMedium& operator=(const TMemoryMedium&) = delete;

  // The Nth call (from 1, as the system-call seam counts) misbehaves as
  // Fault says.
  void FailNth(int32_t Nth, TFault Fault, int32_t By = 1);
  // The fault of the next call.
  TFault NextFault() const;

  // One transfer: appends Size bytes from Data (writer) or moves up to Size
  // bytes of Source into Data (reader); returns the count moved.
  int32_t Transfer(TBrimselKind Kind, void* Data, int32_t Size);

  // Takes over a block that a stuck transfer never let go of.
  void Hold(const TPageBlock& Block);

  std::string Written;             // a writer's bytes, in the order they arrived
  std::string Source;              // what a reader is served
  size_t ReadPos = 0;              // the next byte of Source to serve
  std::vector<int32_t> Asked;      // the size asked by every call, in order
  std::vector<TPageBlock> Held;    // blocks kept by stuck transfers (still protected)

 private:
  int32_t FFaultNth = 0;  // 0: none
  TFault FFault = TFault::None;
  int32_t FBy = 0;
};

// A buffer bound to a medium, the way the file objects bind one to a file:
// the callback reaches the medium through the extended object.
struct TMediumBuffer : TBrimsel {
  TMemoryMedium* Medium = nullptr;

  static int32_t MediumCallback(TBrimsel* Sender, void* Data, int32_t Size);
};

// Makes a block inaccessible (or accessible again): every whole page from its
// lead through its data area and the first page of its tail room, where a
// writer's overflow lies. A touch of protected memory kills the process.
void ProtectBlock(const TPageBlock& Block, bool Protect);
