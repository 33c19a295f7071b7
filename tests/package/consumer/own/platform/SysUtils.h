// The consumer's own platform/SysUtils.h, ahead of the library's headers on
// the include path: a library header that named "platform/SysUtils.h" would
// get this file, and Exception and Format would be missing.
#pragma once

inline int OwnSysUtilsVersion() { return 7; }
