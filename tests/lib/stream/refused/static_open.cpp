// open() opens the object it is called on: the old factory form no longer
// compiles, where it used to make a file and leave the writer without it.
// flags: -std=c++20
// expect: (cannot call member function|call to non-static member function)
#include <Brimsels/stream/Stream.h>

void Open(const std::string& Name) {
  std::error_code Ec;
  auto W = Brimsels::writer::open(Name, Ec);
}
