// The consumer's own lib/PageBlock.h, ahead of the library's headers on the
// include path: a library header that named "lib/PageBlock.h" would get this
// file, and TPageBlock would be missing.
#pragma once

struct OwnPageBlock {
  int Pages = 0;
};
