// Small helpers of the engine tests.
#pragma once

#include <string>
#include <vector>

#include "lib/Brimsel.h"

// The message of the EBrimsel that Action raises ("" when it raises none).
template <typename F>
std::string BrimselMessage(F&& Action) {
  try {
    Action();
  } catch (const EBrimsel& E) {
    return E.Message();
  }
  return "";
}

// Counts the calls of a buffer's OnFlush and remembers what the medium had
// seen at the last one.
struct TFlushCounter {
  int32_t Calls = 0;
  size_t AskedAtLastCall = 0;
  const std::vector<int32_t>* Asked = nullptr;

  void Attach(TBrimsel& Buffer, const std::vector<int32_t>& AAsked) {
    Asked = &AAsked;
    Buffer.OnFlush = {[](void* Self, TBrimsel*) {
                        auto* C = static_cast<TFlushCounter*>(Self);
                        ++C->Calls;
                        C->AskedAtLastCall = C->Asked->size();
                      },
                      this};
  }
};
