// Hand-overs between threads that ThreadSanitizer cannot see in a build of
// the library without it: a request and its block passed to an I/O thread
// through an atomic word and a futex, a block passed through the page-block
// cache by an atomic exchange. A program built with -fsanitize=thread that
// links such a library would take the block's next stores for races with the
// I/O thread's pwrite, and slow to a crawl reporting them. Where the program
// runs under ThreadSanitizer its run time defines __tsan_release and
// __tsan_acquire, and these calls tell it of each hand-over: everything one
// thread did before HandOver(P) happens before what another thread does after
// TakeOver(P). Elsewhere the weak names are null, and each call is a test of
// a constant address.
#pragma once

namespace Brimsels {

#if defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
extern "C" void __tsan_release(void* Addr) __attribute__((weak));
extern "C" void __tsan_acquire(void* Addr) __attribute__((weak));

inline void HandOver(void* P) {
  if (__tsan_release != nullptr) __tsan_release(P);
}
inline void TakeOver(void* P) {
  if (__tsan_acquire != nullptr) __tsan_acquire(P);
}
#else
inline void HandOver(void*) {}
inline void TakeOver(void*) {}
#endif

}  // namespace Brimsels
