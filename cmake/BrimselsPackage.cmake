# What `cmake --install` and `cpack` deliver: the library (libbrimsels and the
# platform layer under it, libbrimsels_platform), the public headers under
# include/Brimsels, the two programs, the CMake package Brimsels (targets
# Brimsels::Brimsels and Brimsels::platform) and the pkg-config file brimsels.pc.
#
# Each file belongs to one of three install components, which are the .deb
# packages as Debian splits a library: dev (libbrimsels-dev: the headers, the
# static libraries or the shared libraries' link names, the CMake package and
# brimsels.pc), tools (brimsels-tools: pourtimer and gulptimer with their
# manual pages) and, in a shared build, runtime (libbrimsels<major>.<minor>:
# the shared libraries themselves). `cmake --install` installs all three.
# The shared libraries' versions are set whether or not they are installed.
set_target_properties(brimsels_platform PROPERTIES
  VERSION "${PROJECT_VERSION}" SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(NOT BRIMSELS_INSTALL)
  return()
endif()
include(CMakePackageConfigHelpers)

# The packages' names: a run-time library package is named after its soname.
set(BRIMSELS_DEB_DEV "libbrimsels-dev")
set(BRIMSELS_DEB_TOOLS "brimsels-tools")
set(BRIMSELS_DEB_RUNTIME "libbrimsels${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(BRIMSELS_COMPONENTS dev)
if(BUILD_SHARED_LIBS)
  list(APPEND BRIMSELS_COMPONENTS runtime)
endif()
if(TARGET brimsels_pourtimer OR TARGET brimsels_gulptimer)
  list(APPEND BRIMSELS_COMPONENTS tools)
endif()

# The documents' folder. On Windows: the top-level build's CMAKE_INSTALL_DOCDIR
# (share/doc/brimsels unless the cache says otherwise), or share/doc/brimsels
# taken into another project. Elsewhere each package has its own as Debian
# has it, share/doc/<package> (below).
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
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT dev
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)

# The public headers, in the tree's own layout, each reaching the others as
# <Brimsels/...>: the library's two layers, the Win32 API with its class
# library, and the one back end that platform/Win32.h pulls in (the back end's
# Win32Api.h and what it includes). The hooks of platform/testing are for the
# test suite only and stay out.
set(_src "${PROJECT_SOURCE_DIR}")
file(GLOB _core_headers "${_src}/lib/core/*.h")
file(GLOB _stream_headers "${_src}/lib/stream/*.h")
# What the face's .cpp files share among themselves; no installed header
# includes it.
list(REMOVE_ITEM _stream_headers "${_src}/lib/stream/Failure.h")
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
install(FILES ${_core_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/core" COMPONENT dev)
install(FILES ${_stream_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/stream" COMPONENT dev)
install(FILES "${_src}/platform/Win32.h" "${_src}/platform/SysUtils.h" "${_src}/platform/Classes.h"
  DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform" COMPONENT dev)
install(FILES ${_rtl_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform/rtl" COMPONENT dev)
install(FILES ${_backend_headers} DESTINATION "${BRIMSELS_INCLUDE_DIR}/platform/${_backend}" COMPONENT dev)

# The chief header, <Brimsels/Brimsels.h> (made by lib/CMakeLists.txt).
install(FILES "${PROJECT_BINARY_DIR}/include/Brimsels/Brimsels.h" DESTINATION "${BRIMSELS_INCLUDE_DIR}" COMPONENT dev)

# The CMake package: relocatable, so an unpacked archive works wherever it is.
install(EXPORT BrimselsTargets NAMESPACE Brimsels:: DESTINATION "${BRIMSELS_CMAKE_DIR}" COMPONENT dev)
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
  DESTINATION "${BRIMSELS_CMAKE_DIR}" COMPONENT dev)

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
install(FILES "${PROJECT_BINARY_DIR}/brimsels.pc" DESTINATION "${BRIMSELS_PC_DIR}" COMPONENT dev)

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    DESTINATION "${BRIMSELS_DOC_DIR}" COMPONENT dev)
else()
  # The documents as a Debian system keeps them, in each package's own
  # share/doc/<package>: the licence as the copyright file, the packaging's
  # changelog as changelog.Debian.gz and, beside the development files and
  # the programs, the changelog as changelog.gz. Compressed without a name
  # or a time stamp, so that two builds give the same bytes.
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
  set(_debian_docs "${CMAKE_CURRENT_LIST_DIR}/debian/copyright")
  brimsels_gzip("${CMAKE_CURRENT_LIST_DIR}/debian/changelog" changelog.Debian.gz _debian_docs)
  set(_changelog)
  brimsels_gzip("${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog.gz _changelog)
  set(_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc")
  install(FILES ${_debian_docs} ${_changelog}
    DESTINATION "${_docdir}/${BRIMSELS_DEB_DEV}" COMPONENT dev)
  if(runtime IN_LIST BRIMSELS_COMPONENTS)
    install(FILES ${_debian_docs} DESTINATION "${_docdir}/${BRIMSELS_DEB_RUNTIME}" COMPONENT runtime)
  endif()
  if(tools IN_LIST BRIMSELS_COMPONENTS)
    install(FILES ${_debian_docs} ${_changelog} DESTINATION "${_docdir}/${BRIMSELS_DEB_TOOLS}" COMPONENT tools)
  endif()
  # The programs' manual pages, compressed the same way.
  foreach(_prog pourtimer gulptimer)
    if(TARGET brimsels_${_prog})
      set(_page)
      brimsels_gzip("${PROJECT_SOURCE_DIR}/docs/man/${_prog}.1" "${_prog}.1.gz" _page)
      install(FILES ${_page} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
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
# What the library does, the first paragraph of every package's description.
set(_about "Brimsels reads and writes files front to back through page-aligned
blocks, two of them in turn, so that the program fills or empties one
block while the other is transferred. On Linux a transfer goes through
io_uring (unbuffered files, where the kernel allows it), through an I/O
thread of the library's (buffered files, or where io_uring is refused),
or is made at once on the caller's thread where handing it over would
gain nothing or no thread can be made.")
set(CPACK_PACKAGE_DESCRIPTION "${_about}

The archive holds the library with its C++ headers, the CMake package
Brimsels, brimsels.pc for pkg-config, and the benchmarks pourtimer
(writing) and gulptimer (reading).")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# The programs and shared libraries go out without their symbol tables.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${BRIMSELS_COMPONENTS})
if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  # The .tar.gz holds everything, the prefix's folders at its top; each
  # install component is a .deb of its own, installed under /usr (the
  # generator's default).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  # Each .deb's description begins with a synopsis of its own (the first
  # line of CPACK_DEBIAN_<component>_DESCRIPTION), in place of the archive's
  # summary, which CPack would otherwise put in front of it.
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/BrimselsCPackOptions.cmake")
  set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
  # The first packaging of each upstream version; cmake/debian/changelog
  # names the same.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
  # The run-time libraries the programs (and a shared library) need, as
  # dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME "${BRIMSELS_DEB_DEV}")
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "fast sequential file I/O for C++ - development files
${_about}

This package holds what a program built with the library needs: the C++
headers under /usr/include/Brimsels, the libraries to link, the CMake
package Brimsels (find_package(Brimsels), target Brimsels::Brimsels) and
brimsels.pc for pkg-config.")
  # With io_uring a program built against the library links liburing, whose
  # development files it needs; a shared build's link names need the
  # libraries they name.
  set(_dev_depends)
  if(BRIMSELS_URING_FOUND)
    list(APPEND _dev_depends "liburing-dev")
  endif()
  if(BUILD_SHARED_LIBS)
    list(APPEND _dev_depends "${BRIMSELS_DEB_RUNTIME} (= ${_deb_version})")
  endif()
  list(JOIN _dev_depends ", " CPACK_DEBIAN_DEV_PACKAGE_DEPENDS)

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "${BRIMSELS_DEB_TOOLS}")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION "utils")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "benchmarks of fast sequential file I/O: pourtimer and gulptimer
${_about}

This package holds the library's two benchmarks: pourtimer, which times
the ways of writing a file of numbered lines, and gulptimer, which times
the ways of reading it back.")
  if(BUILD_SHARED_LIBS)
    # Linked to the shared libraries of another package, which
    # dpkg-shlibdeps finds in the build tree; the dependency on that package
    # is named here.
    set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${BRIMSELS_DEB_RUNTIME} (= ${_deb_version})")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/lib" "${PROJECT_BINARY_DIR}/platform")
  endif()

  # A shared build's run-time package says which package holds its
  # libraries (shlibs) and has the dynamic linker's cache refreshed by a
  # trigger. CPack also gives it a postinst and a postrm that run ldconfig
  # (lintian's maintscript-calls-ldconfig): it writes them for every package
  # with libraries under /usr/lib, and scripts of our own in their place
  # would be empty ones (maintainer-script-empty).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${BRIMSELS_DEB_RUNTIME}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "fast sequential file I/O for C++ - shared libraries
${_about}

This package holds the shared libraries libbrimsels and
libbrimsels_platform that programs built with the library use.")
  if(BUILD_SHARED_LIBS)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/triggers")
  endif()
endif()
include(CPack)
