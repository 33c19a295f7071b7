// The Linux back end's Win32 API: the calls the library and the programs make,
// under their Win32 names, types and constant values.
#pragma once

#include "platform/linux/Win32Types.h"
#include "platform/linux/Win32Errors.h"
#include "platform/linux/Win32File.h"
#include "platform/linux/Overlapped.h"
#include "platform/linux/Win32Volume.h"
#include "platform/linux/Win32Misc.h"
