// The library's version as its chief header gives it, for main.cpp, whose
// macros of its own keep it to the face's headers.
#include <Brimsels/Brimsels.h>

const char* brimsels_version() { return BRIMSELS_VERSION_STRING; }
