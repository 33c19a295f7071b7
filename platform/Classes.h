// The class library's standard classes that the benchmarks measure: the file
// stream, the memory stream and the string list.
#pragma once

#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/FileStream.h>
#include <Brimsels/platform/rtl/MemoryStream.h>
#include <Brimsels/platform/rtl/Stream.h>
#include <Brimsels/platform/rtl/StringList.h>
