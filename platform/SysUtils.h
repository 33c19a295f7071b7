// The class library's run-time helpers that the library and the programs call:
// the exception hierarchy, the formatter and integer conversions, raw memory,
// the OS version, file routines by handle and a few name utilities.
#pragma once

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Exceptions.h>
#include <Brimsels/platform/rtl/FileRoutines.h>
#include <Brimsels/platform/rtl/Format.h>
#include <Brimsels/platform/rtl/IntConv.h>
#include <Brimsels/platform/rtl/Memory.h>
#include <Brimsels/platform/rtl/OSVersion.h>
#include <Brimsels/platform/rtl/SysErrorMessage.h>
