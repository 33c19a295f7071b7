// A process-wide object of the back end, made on first use and never
// destroyed, with the fork handlers that keep its lock out of a child.
#pragma once

#include <pthread.h>

#include <atomic>

#include <Brimsels/platform/rtl/HandOver.h>

namespace Brimsels {

// The object of Slot, made on first use without a lock: the guard of a
// function-local static, held by a thread that is making it while another
// thread forks, would stay held in the child. The thread whose object is
// kept registers Prepare, Parent and Child with pthread_atfork; a thread
// that lost the race frees its own. Never destroyed, so that objects of
// static duration destroyed at exit still find it.
template <class T>
T& MadeOnce(std::atomic<T*>& Slot, void (*Prepare)(), void (*Parent)(), void (*Child)()) {
  T* P = Slot.load(std::memory_order_acquire);
  if (P == nullptr) {
    auto* Made = new T;
    HandOver(Made);
    if (Slot.compare_exchange_strong(P, Made, std::memory_order_acq_rel)) {
      P = Made;
      pthread_atfork(Prepare, Parent, Child);
    } else {
      delete Made;
    }
  }
  TakeOver(P);  // the object's making, in a library without ThreadSanitizer, is not seen
  return *P;
}

}  // namespace Brimsels
