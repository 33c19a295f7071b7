// Small helpers of the engine tests.
#pragma once

#include <string>
#include <vector>

#include <Brimsels/core/Brimsel.h>
#include "support/Raised.h"

using Brimsels::TBrimsel;

// The message of the EBrimsel that Action raises ("" when it raises none);
// any other class shows as "<class>: <message>", which no message matches.
template <typename F>
std::string BrimselMessage(F&& Action) {
  const TRaised R = Catch(static_cast<F&&>(Action));
  return !R.Any() ? std::string() : R.Class == "EBrimsel" ? R.Message : R.Text();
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
