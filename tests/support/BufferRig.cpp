/*
 * Drives a TMediumBuffer for tests: a Prepare method sets it up on the chosen medium, Store or
 * Take then moves its cursor, and the destructor finishes what a test left open.
 */
#include "support/BufferRig.h"

#include <cstring>
#include <utility>

using namespace Brimsels;

std::string MediaName(const ::testing::TestParamInfo<TMedia>& Info) {
  return Info.param == TMedia::Callback ? "Callback" : "Worker";
}

TBufferRig::~TBufferRig() {
  if (Buffer.Block.Origin == nullptr) return;
  // Destructors are noexcept by default, so an exception leaving Done would terminate the whole
  // test program.
  try {
    Buffer.Done();
  } catch (...) {
    // the test has failed already, or did not care
  }
}

void TBufferRig::PrepareWriter(int32_t Pages) {
  if (Media == TMedia::Worker) {
    // Stays null on the callback medium, and PrepareWriter is then given a null worker.
    Worker = new TMemoryWorker(&Buffer, Medium, 0, Pages);
    Worker->Owned = true;
  }
  Buffer.PrepareWriter(Pages, TMediumBuffer::MediumCallback, Worker);
}

void TBufferRig::PrepareReader(int32_t Pages, std::string Source) {
  Medium.Source = std::move(Source);
  if (Media == TMedia::Worker) {
    Worker = new TMemoryWorker(&Buffer, Medium, 1, Pages);
    Worker->Owned = true;
  }
  try {
    Buffer.PrepareReader(Pages, TMediumBuffer::MediumCallback, Worker);
  } catch (...) {
    // A failed Prepare leaves the worker with whoever created it.
    delete Worker;
    // Both pointers are cleared so that neither the rig nor the buffer keeps the address of the
    // deleted worker.
    Worker = nullptr;
    Buffer.Worker = nullptr;
    throw;
  }
}

// Bytes must fit in Remaining, as nothing is checked here. Storing 5 bytes with 4096 remaining
// leaves 4091.
void TBufferRig::Store(std::string_view Bytes) {
  std::memcpy(Buffer.Cursor, Bytes.data(), Bytes.size());
  Buffer.Cursor += Bytes.size();
  Buffer.Remaining -= static_cast<int32_t>(Bytes.size());
}

std::string TBufferRig::Take(int32_t Count) {
  std::string Taken(reinterpret_cast<const char*>(Buffer.Cursor), static_cast<size_t>(Count));
  Buffer.Cursor += Count;
  Buffer.Remaining -= Count;
  return Taken;
}
