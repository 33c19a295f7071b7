// The consumer's own platform library: one function, named as a user's code
// might name it.
#include "platform.h"

int platform_lines_to_write() { return 1000; }
