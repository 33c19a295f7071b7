// An older standard stops the build at the face's first header, with one
// message naming C++20 and none from inside the headers.
// flags: -std=c++17
// expect: Brimsels needs C\+\+20
#include <Brimsels/stream/Stream.h>

int main() { return 0; }
