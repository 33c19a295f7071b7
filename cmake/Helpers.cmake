# Every folder globs its own sources, so adding a file never means editing a list.

# brimsels_glob(<var> <dir> [EXCLUDE <name>...]) collects the .cpp files of one folder.
function(brimsels_glob out dir)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(x IN LISTS G_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "/${x}$")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# brimsels_test_folder(<name> <dir> LIBS <libs...>) builds one test program from a folder's
# *.cpp files, plus those of its platform's subfolder (<dir>/linux or <dir>/win32: tests of
# one platform's own mechanisms), and registers its cases with CTest. TIMEOUT gives each
# case a timeout of its own, which ctest's --timeout (a default) does not override.
function(brimsels_test_folder name dir)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS;PROGRAMS" ${ARGN})
  brimsels_glob(srcs "${dir}")
  if(WIN32)
    brimsels_glob(os_srcs "${dir}/win32")
  else()
    brimsels_glob(os_srcs "${dir}/linux")
  endif()
  list(APPEND srcs ${os_srcs})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # A test program links the test flavour of every library that has one.
  set_target_properties(${name} PROPERTIES BRIMSELS_TEST_HOOKS ON)
  brimsels_flavoured(libs ${T_LIBS})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE
    BRIMSELS_BINARY_DIR="${PROJECT_BINARY_DIR}"
    BRIMSELS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # End-to-end tests find the programs they run (target brimsels_<name>)
  # through BRIMSELS_<NAME>_EXE.
  foreach(prog IN LISTS T_PROGRAMS)
    if(TARGET brimsels_${prog})
      string(TOUPPER ${prog} PROG)
      target_compile_definitions(${name} PRIVATE BRIMSELS_${PROG}_EXE="$<TARGET_FILE:brimsels_${prog}>")
      add_dependencies(${name} brimsels_${prog})
    endif()
  endforeach()
  set(props)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  if(props)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# brimsels_library(<name> <dir> LIBS <libs...>) makes a static library of a
# folder's .cpp files (an interface library while it has none yet); of LIBS,
# the program that links it takes the product or the test flavour.
function(brimsels_library name dir)
  cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
  brimsels_glob(srcs "${dir}" EXCLUDE ${L_EXCLUDE})
  brimsels_flavoured(libs ${L_LIBS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${libs})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${libs})
  endif()
endfunction()

# brimsels_library_objects(<target> <LIB|PLATFORM>) gives a target built from
# the objects of libbrimsels (LIB) or libbrimsels_platform (PLATFORM) what its
# library's objects are built with: symbols hidden unless their declaration
# exports them (BRIMSELS_API, BRIMSELS_PLATFORM_API of platform/rtl/Export.h)
# and, in a shared build, position-independent code with the define that
# makes the library's macro export on Windows.
function(brimsels_library_objects target kind)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(BUILD_SHARED_LIBS)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_definitions(${target} PRIVATE BRIMSELS_BUILDING_${kind}=1)
  endif()
endfunction()

# brimsels_flavoured(<var> <libs...>) names each library of the list as the
# target that links it will take it: a library with a test flavour (X and
# X_testhooks, built from the same objects) is the test flavour for a target
# whose BRIMSELS_TEST_HOOKS property is on (every test program) and the
# product for all others. Static libraries of the tree name their libraries
# this way, so the choice is made by the program that is finally linked.
function(brimsels_flavoured out)
  set(libs)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib}_testhooks)
      list(APPEND libs "$<IF:$<BOOL:$<TARGET_PROPERTY:BRIMSELS_TEST_HOOKS>>,${lib}_testhooks,${lib}>")
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
