// write_int of a bool is refused with a message that says what to write.
// flags: -std=c++20
// expect: write_int takes a number, and a bool is none
#include <Brimsels/stream/Stream.h>

void Write(Brimsels::writer& W) { W.write_int(true); }
