// The Linux back end's Win32 API: the calls the library and the programs make,
// under their Win32 names, types and constant values.
#pragma once

#include <Brimsels/platform/linux/Win32Types.h>
#include <Brimsels/platform/linux/Win32Errors.h>
#include <Brimsels/platform/linux/Win32File.h>
#include <Brimsels/platform/linux/Overlapped.h>
#include <Brimsels/platform/linux/Win32Volume.h>
#include <Brimsels/platform/linux/Win32Misc.h>

// The stand-in keeps its Win32 names in a namespace of its own, so that they
// clash with nothing of a user's; the library and the platform layer see them
// as they see <windows.h>'s on Windows.
namespace Brimsels {
using namespace Win32;
}  // namespace Brimsels
