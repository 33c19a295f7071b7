// Brimsels: fast sequential file I/O through page-aligned, double-buffered
// blocks. This header gives a user all of the library.
#pragma once

#include "lib/PageBlock.h"
#include "lib/BrimselThread.h"
#include "lib/Brimsel.h"
#include "lib/WinFileBufferFThread.h"
#include "lib/CachedFileWriter.h"
#include "lib/CachedFileReader.h"
