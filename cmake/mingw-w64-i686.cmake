# Cross-builds 32-bit Windows console programs with Debian's mingw-w64 (i686,
# posix thread model: GCC 12's win32 model has no std::thread or std::mutex).
# Tests run under wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Libraries, headers and packages come from the target's own tree only, never
# the host's. A prefix the user names in CMAKE_PREFIX_PATH holds Windows builds
# (an installed Brimsels, say), so it is a root of its own.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: no DLL of the compiler's run time beside the .exe. The static
# winpthreads imports GetTickCount64, so the programs need Windows Vista or
# later and say so (subsystem 6.0); large-address-aware gives a 32-bit program
# 4 GiB of address space on 64-bit Windows. Every CPU that runs those has
# SSE2, so the code is built for it (the line walks use it). Not static with
# shared libraries: the DLLs use the run time's DLLs, and a program linked
# with a static copy of its own would not catch what they raise.
if(BUILD_SHARED_LIBS)
  set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--major-subsystem-version,6,--minor-subsystem-version,0 -Wl,--large-address-aware")
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0 -Wl,--large-address-aware")
endif()
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")

get_filename_component(_brimsels_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_brimsels_root}/scripts/wine-run.sh")
