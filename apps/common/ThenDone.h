// The one rule both programs follow for a file object's Done after a failure.
#pragma once

#include <Brimsels/core/FirstFailure.h>

using Brimsels::TFirstFailure;

// Runs Body(Object), then always Object.Done(), which completes the transfer
// in flight and closes the file. When Body raised, Done's own failure (most
// often the same fault met again) is dropped and Body's is raised: the first
// failure, the cause, is the one reported. Object must be open: a failed Open
// raises before anything needs releasing and is never followed by Done.
template <class TObject, class TBody>
void RunThenDone(TObject& Object, TBody&& Body) {
  TFirstFailure Failure;
  Failure.Run([&] { Body(Object); });
  Failure.Run([&] { Object.Done(); });
  Failure.Raise();
}
