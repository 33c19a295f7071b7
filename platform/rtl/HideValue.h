// Hides a value from the optimiser: after the call it assumes nothing of it,
// so that a store of the value is not dropped as one of what the memory holds
// already. Nothing is emitted; the value stays in its register.
#pragma once

namespace Brimsels {

template <class T>
inline void HideValue(T& Value) {
#if defined(_MSC_VER) && !defined(__clang__)
  (void)Value;  // no such statement there: the store may be dropped, which is only slower
#else
  asm("" : "+r"(Value));
#endif
}

}  // namespace Brimsels
