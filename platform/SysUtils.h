// The class library's run-time helpers that the library and the programs call:
// the exception hierarchy, the formatter and integer conversions, raw memory,
// the OS version, file routines by handle and a few name utilities.
#pragma once

#include "platform/Win32.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileRoutines.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IntConv.h"
#include "platform/rtl/Memory.h"
#include "platform/rtl/OSVersion.h"
#include "platform/rtl/SysErrorMessage.h"
