// Brimsels: fast sequential file I/O through page-aligned, double-buffered
// blocks. This header gives a user all of the library.
#pragma once

#include <Brimsels/core/PageBlock.h>
#include <Brimsels/core/BrimselThread.h>
#include <Brimsels/core/Brimsel.h>
#include <Brimsels/core/WinFileBufferFThread.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/CachedFileReader.h>
