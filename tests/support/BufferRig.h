// A buffer over a TMemoryMedium for engine tests, on either medium: the
// synchronous callback, or an owned TMemoryWorker with the buffer's geometry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/MemoryMedium.h"
#include "support/MemoryWorker.h"
#include "support/TestBytes.h"

enum class TMedia : uint8_t { Callback, Worker };

std::string MediaName(const ::testing::TestParamInfo<TMedia>& Info);

#define BRIMSELS_ON_BOTH_MEDIA(Suite) \
  INSTANTIATE_TEST_SUITE_P(Media, Suite, ::testing::Values(TMedia::Callback, TMedia::Worker), MediaName)

struct TBufferRig {
  explicit TBufferRig(TMedia AMedia) : Media(AMedia) { Buffer.Medium = &Medium; }
  // Runs Done when the test did not get there, so a failed assertion leaks nothing.
  ~TBufferRig();
  TBufferRig(const TBufferRig&) = delete;
  TBufferRig& operator=(const TBufferRig&) = delete;

  void PrepareWriter(int32_t Pages);
  // The medium serves Source.
  void PrepareReader(int32_t Pages, std::string Source);

  // Cursor work: stores Bytes at Cursor and moves the cursor fields past them.
  void Store(std::string_view Bytes);
  // Cursor work: consumes Count bytes; returns them.
  std::string Take(int32_t Count);

  TMedia Media;
  TMemoryMedium Medium;             // declared first: outlives the buffer and the worker
  TMediumBuffer Buffer;
  TMemoryWorker* Worker = nullptr;  // owned by Buffer, freed by its Done; nullptr on the callback
};
