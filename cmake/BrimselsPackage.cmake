# What `cmake --install` and `cpack` deliver: the library (libbrimsels and the
# platform layer under it, libbrimsels_platform), the public headers under
# include/Brimsels, the two programs, the CMake package Brimsels (targets
# Brimsels::Brimsels and Brimsels::platform) and the pkg-config file brimsels.pc.
# The shared libraries' versions are set whether or not they are installed.
set_target_properties(brimsels_platform PROPERTIES
  VERSION "${PROJECT_VERSION}" SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(NOT BRIMSELS_INSTALL)
  return()
endif()
include(CMakePackageConfigHelpers)

# The documents' folder: the top-level build's CMAKE_INSTALL_DOCDIR (share/doc/
# brimsels unless the cache says otherwise); taken into another project,
# share/doc/brimsels whatever that project's own folder is.
if(PROJECT_IS_TOP_LEVEL)
  set(BRIMSELS_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")
else()
  set(BRIMSELS_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/brimsels")
endif()

set(BRIMSELS_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Brimsels")
set(BRIMSELS_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/Brimsels")

if(BUILD_SHARED_LIBS AND NOT WIN32)
  # The installed programs find the installed shared libraries beside them.
  foreach(_prog pourtimer gulptimer)
    if(TARGET brimsels_${_prog})
      set_target_properties(brimsels_${_prog} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
  endforeach()
  # libbrimsels finds libbrimsels_platform beside it: a program's own run path
  # does not reach the libraries its libraries need.
  set_target_properties(brimsels PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS brimsels brimsels_platform EXPORT BrimselsTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The public headers, in the tree's own layout, each reaching the others as
# <Brimsels/...>: the library's two layers, the Win32 API with its class
# library, and the one back end that platform/Win32.h pulls in (the back end's
# Win32Api.h and what it includes). The hooks of platform/testing are for the
# test suite only and stay out.
set(_src "${PROJECT_SOURCE_DIR}")
file(GLOB _core_headers "${_src}/lib/core/*.h")
file(GLOB _stream_headers "${_src}/lib/stream/*.h")
file(GLOB _rtl_headers "${_src}/platform/rtl/*.h")
if(WIN32)
  set(_backend win32)
else()
  set(_backend linux)
endif()
set(_backend_headers "${_src}/platform/${_backend}/Win32Api.h")
file(STRINGS "${_src}/platform/${_backend}/Win32Api.h" _includes
  REGEX "^#include <Brimsels/platform/${_backend}/[A-Za-z0-9_]+\\.h>")
foreach(_line IN LISTS _includes)
  string(REGEX REPLACE "^#include <Brimsels/(.*)>" "\\1" _header "${_line}")
  list(APPEND _backend_headers "${_src}/${_header}")
endforeach()
install(FILES ${_core_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/core")
install(FILES ${_stream_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/stream")
install(FILES "${_src}/platform/Win32.h" "${_src}/platform/SysUtils.h" "${_src}/platform/Classes.h"
  DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform")
install(FILES ${_rtl_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform/rtl")
install(FILES ${_backend_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform/${_backend}")

# The chief header, <Brimsels/Brimsels.h> (made by lib/CMakeLists.txt).
install(FILES "${PROJECT_BINARY_DIR}/include/Brimsels/Brimsels.h" DESTINATION "${BRIMSELS_INCLUDE_DIR}")

# The CMake package: relocatable, so an unpacked archive works wherever it is.
install(EXPORT BrimselsTargets NAMESPACE Brimsels:: DESTINATION "${BRIMSELS_CMAKE_DIR}")
# A shared platform layer carries its liburing link itself.
if(BRIMSELS_URING_FOUND AND NOT BUILD_SHARED_LIBS)
  set(BRIMSELS_PACKAGE_URING ON)
else()
  set(BRIMSELS_PACKAGE_URING OFF)
endif()
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/BrimselsConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/BrimselsConfig.cmake" INSTALL_DESTINATION "${BRIMSELS_CMAKE_DIR}")
# While the major version is 0 a minor version may change the interface, so a
# request is met only by the same minor version (0.3 by 0.3.x, not by 0.4).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/BrimselsConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/BrimselsConfig.cmake" "${PROJECT_BINARY_DIR}/BrimselsConfigVersion.cmake"
  DESTINATION "${BRIMSELS_CMAKE_DIR}")

# The pkg-config file, relocatable through ${pcfiledir}. With a shared library
# liburing is a private requirement (only a --static link names it); the
# static archives need it in every link, so there it is a plain requirement
# and `pkg-config --libs brimsels` alone links.
set(BRIMSELS_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH BRIMSELS_PC_TO_PREFIX "/${BRIMSELS_PC_DIR}" "/")
string(REGEX REPLACE "/$" "" BRIMSELS_PC_TO_PREFIX "${BRIMSELS_PC_TO_PREFIX}")
set(BRIMSELS_PC_REQUIRES "")
set(BRIMSELS_PC_REQUIRES_PRIVATE "")
if(BRIMSELS_URING_FOUND AND BUILD_SHARED_LIBS)
  set(BRIMSELS_PC_REQUIRES_PRIVATE "liburing")
elseif(BRIMSELS_URING_FOUND)
  set(BRIMSELS_PC_REQUIRES "liburing")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/brimsels.pc.in" "${PROJECT_BINARY_DIR}/brimsels.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/brimsels.pc" DESTINATION "${BRIMSELS_PC_DIR}")

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    DESTINATION "${BRIMSELS_DOC_DIR}")
else()
  # The documents as a Debian system keeps them: the licence also as the
  # copyright file, the changelog as changelog.gz and the packaging's own as
  # changelog.Debian.gz, compressed without a name or a time stamp so that
  # two builds give the same bytes.
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/doc")
  # Compresses From into the build's doc folder as Name, again whenever From
  # changes, and adds the result to the list named by Into.
  function(brimsels_gzip From Name Into)
    execute_process(COMMAND gzip -9nc "${From}" OUTPUT_FILE "${PROJECT_BINARY_DIR}/doc/${Name}"
      RESULT_VARIABLE _gzip)
    if(NOT _gzip EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${From}: ${_gzip}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${From}")
    set(${Into} ${${Into}} "${PROJECT_BINARY_DIR}/doc/${Name}" PARENT_SCOPE)
  endfunction()
  set(_docs "${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_CURRENT_LIST_DIR}/debian/copyright")
  brimsels_gzip("${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog.gz _docs)
  brimsels_gzip("${CMAKE_CURRENT_LIST_DIR}/debian/changelog" changelog.Debian.gz _docs)
  install(FILES ${_docs} DESTINATION "${BRIMSELS_DOC_DIR}")
  # The programs' manual pages, compressed the same way.
  foreach(_prog pourtimer gulptimer)
    if(TARGET brimsels_${_prog})
      set(_page)
      brimsels_gzip("${PROJECT_SOURCE_DIR}/docs/man/${_prog}.1" "${_prog}.1.gz" _page)
      install(FILES ${_page} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    endif()
  endforeach()
endif()

if(NOT BRIMSELS_PACKAGE)
  return()
endif()
# Release archives: a .tar.gz and a .deb on Linux, a .zip for Windows.
set(BRIMSELS_PACKAGE_CONTACT "Brimsels developers <brimsels@example.org>" CACHE STRING
  "The maintainer of the release archives, as Name <address>")
set(CPACK_PACKAGE_NAME "brimsels")
set(CPACK_PACKAGE_VENDOR "Brimsels developers")
set(CPACK_PACKAGE_CONTACT "${BRIMSELS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fast sequential file I/O for C++ through page-aligned, double-buffered blocks")
set(CPACK_PACKAGE_DESCRIPTION "Brimsels reads and writes files front to back through page-aligned
blocks, two of them in turn, so that the program fills or empties one
block while the system transfers the other. On Linux the transfers go
through io_uring where the kernel allows it.

This package holds the library with its C++ headers, the CMake package
Brimsels, brimsels.pc for pkg-config, and the benchmarks pourtimer
(writing) and gulptimer (reading).")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# The programs and shared libraries go out without their symbol tables.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  # The .tar.gz holds the prefix's folders at its top; the .deb installs
  # under /usr, its generator's default.
  set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
  set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
  # The first packaging of each upstream version; cmake/debian/changelog
  # names the same.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  # The run-time libraries the programs (and a shared library) need, as
  # dpkg-shlibdeps finds them; with io_uring also liburing's development
  # files, which a program built against the library links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(BRIMSELS_URING_FOUND)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "liburing-dev")
  endif()
  # A shared build's package says which package holds its libraries (shlibs)
  # and has the dynamic linker's cache refreshed by a trigger.
  if(BUILD_SHARED_LIBS)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/triggers")
  endif()
endif()
include(CPack)
