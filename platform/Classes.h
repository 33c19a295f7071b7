// The class library's standard classes that the benchmarks measure: the file
// stream, the memory stream and the string list.
#pragma once

#include "platform/SysUtils.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/MemoryStream.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/StringList.h"
