# cmake -P SubprojectTest.cmake: builds subproject/, a project of a user's that
# takes Brimsels in without installing it, through add_subdirectory of the
# source tree (MODE=subdirectory) or through FetchContent from a git clone of
# it (MODE=fetchcontent: the tree's files as they are now, committed into a
# repository of their own and fetched by file://). Without GoogleTest and with
# no build type given, it checks that the user's build gets the library and
# nothing else of ours: no test, bench, example or program compiled, none of
# our tests in the user's ctest, nothing of ours in the user's install, no
# CPack configuration, and nothing of ours forced into the user's cache.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  cmake_parse_arguments(R "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY "${WORK}")
  endif()
  execute_process(COMMAND ${R_COMMAND} WORKING_DIRECTORY "${R_WORKING_DIRECTORY}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${R_COMMAND}\n${out}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

set(exe_suffix "")
set(launcher "")
if(TARGET_WIN32)
  set(exe_suffix ".exe")
  set(launcher "${EMULATOR}")
  if(NOT DEFINED ENV{WINEPREFIX})
    set(ENV{WINEPREFIX} "${BRIMSELS_BINARY_DIR}/wineprefix")
  endif()
endif()

set(build "${WORK}/build")
set(configure "${CMAKE_COMMAND}" -S "${BRIMSELS_SOURCE_DIR}/tests/package/subproject" -B "${build}"
  -G "${GENERATOR}" "-DBRIMSELS_VIA=${MODE}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if(TOOLCHAIN)
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
else()
  list(APPEND configure "-DCMAKE_CXX_COMPILER=${CXX}")
endif()

if(MODE STREQUAL "subdirectory")
  list(APPEND configure "-DBRIMSELS_TREE=${BRIMSELS_SOURCE_DIR}")
elseif(MODE STREQUAL "fetchcontent")
  # The clone: the files git knows of or would take (tracked, or new and not
  # ignored), as they are in the tree now.
  find_package(Git REQUIRED)
  set(origin "${WORK}/origin")
  run(COMMAND "${GIT_EXECUTABLE}" ls-files -co --exclude-standard WORKING_DIRECTORY "${BRIMSELS_SOURCE_DIR}")
  string(REPLACE "\n" ";" files "${OUT}")
  foreach(file IN LISTS files)
    if(file STREQUAL "" OR NOT EXISTS "${BRIMSELS_SOURCE_DIR}/${file}")
      continue()
    endif()
    get_filename_component(dir "${origin}/${file}" DIRECTORY)
    file(COPY "${BRIMSELS_SOURCE_DIR}/${file}" DESTINATION "${dir}")
  endforeach()
  set(git "${GIT_EXECUTABLE}" -c user.name=test -c user.email=test@example.org -c init.defaultBranch=main)
  run(COMMAND ${git} init -q WORKING_DIRECTORY "${origin}")
  run(COMMAND ${git} add -A WORKING_DIRECTORY "${origin}")
  run(COMMAND ${git} commit -q -m "the tree" WORKING_DIRECTORY "${origin}")
  run(COMMAND ${git} rev-parse HEAD WORKING_DIRECTORY "${origin}")
  string(STRIP "${OUT}" commit)
  list(APPEND configure "-DBRIMSELS_GIT=file://${origin}" "-DBRIMSELS_COMMIT=${commit}")
else()
  message(FATAL_ERROR "MODE is subdirectory or fetchcontent, not '${MODE}'")
endif()

run(COMMAND ${configure})
message(STATUS "configured ${MODE} consumer in ${build}")

# The user's cache: no build type (none was given), no install folders of
# ours, nothing of GoogleTest's, and no CPack configuration in the build.
file(STRINGS "${build}/CMakeCache.txt" cache)
foreach(entry IN LISTS cache)
  if(entry MATCHES "^CMAKE_BUILD_TYPE:[A-Z]+=(.+)$")
    message(FATAL_ERROR "the consumer's cache has a build type it was not given: ${entry}")
  endif()
  if(entry MATCHES "^CMAKE_INSTALL_DOCDIR:[A-Z]+=.*brimsels" OR entry MATCHES "^CMAKE_INSTALL_LIBDIR:[A-Z]+=lib/.+")
    message(FATAL_ERROR "the consumer's cache holds an install folder of ours: ${entry}")
  endif()
  if(entry MATCHES "^(GTest_DIR|GTEST_[A-Z_]+|BUILD_GMOCK|INSTALL_GTEST|BRIMSELS_GTEST_SOURCE):")
    message(FATAL_ERROR "the consumer's cache holds a GoogleTest entry: ${entry}")
  endif()
endforeach()
foreach(cpack CPackConfig.cmake CPackSourceConfig.cmake)
  if(EXISTS "${build}/${cpack}")
    message(FATAL_ERROR "the consumer's build has ${cpack}: our CPack came in")
  endif()
endforeach()

run(COMMAND "${CMAKE_COMMAND}" --build "${build}")

# Nothing of ours but the two libraries was compiled: no object file under
# our tests/, bench/, apps/, examples/ or fuzz/, and no program of ours.
file(GLOB_RECURSE objects RELATIVE "${build}" "${build}/*.o" "${build}/*.obj")
set(ours)
set(libraries)
foreach(object IN LISTS objects)
  if(object MATCHES "(^|/)(tests|bench|apps|examples|fuzz)/")
    list(APPEND ours "${object}")
  endif()
endforeach()
if(ours)
  message(FATAL_ERROR "the consumer's build compiled what is not the library:\n${ours}")
endif()
file(GLOB_RECURSE built RELATIVE "${build}" "${build}/*")
foreach(file IN LISTS built)
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "^(pourtimer|gulptimer|brimbench|linestats|numberfile|copyfile)(_face)?${exe_suffix}$"
      OR name MATCHES "_(tests|fuzz)${exe_suffix}$")
    list(APPEND ours "${file}")
  endif()
  if(name MATCHES "brimsels")
    list(APPEND libraries "${name}")
  endif()
endforeach()
if(ours)
  message(FATAL_ERROR "the consumer's build holds programs of ours:\n${ours}")
endif()
if(NOT libraries MATCHES "libbrimsels\\." OR NOT libraries MATCHES "libbrimsels_platform\\.")
  message(FATAL_ERROR "the consumer's build lacks libbrimsels or libbrimsels_platform: ${libraries}")
endif()

# The user's ctest lists the user's one test.
run(COMMAND "${CMAKE_CTEST_COMMAND}" -N WORKING_DIRECTORY "${build}")
if(NOT OUT MATCHES "\nTotal Tests: 1\n" OR NOT OUT MATCHES "consumer_app")
  message(FATAL_ERROR "the consumer's ctest lists more than its own test:\n${OUT}")
endif()

# The program works: 1000 lines written and read back.
execute_process(COMMAND ${launcher} "${build}/app${exe_suffix}" lines.txt WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Brimsels [0-9]+\\.[0-9]+\\.[0-9]+: 1000 lines, sum 500500\n$")
  message(FATAL_ERROR "the consumer's app: status ${rc}\n${out}${err}")
endif()

# The user's install holds the user's program and nothing else.
run(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK}/prefix")
file(GLOB_RECURSE installed RELATIVE "${WORK}/prefix" "${WORK}/prefix/*")
if(NOT installed STREQUAL "bin/app${exe_suffix}")
  message(FATAL_ERROR "the consumer's install holds more than its program:\n${installed}")
endif()

# A user who wants the library installed with the project turns
# BRIMSELS_INSTALL on: then the install holds the library, its headers and
# its CMake and pkg-config files as well, and still none of our programs.
if(MODE STREQUAL "subdirectory")
  run(COMMAND "${CMAKE_COMMAND}" "${build}" -DBRIMSELS_INSTALL=ON)
  run(COMMAND "${CMAKE_COMMAND}" --build "${build}")
  run(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK}/prefix-with-library")
  file(GLOB_RECURSE installed RELATIVE "${WORK}/prefix-with-library" "${WORK}/prefix-with-library/*")
  foreach(want "^bin/app${exe_suffix}$" "^include/Brimsels/Brimsels\\.h$" "^include/Brimsels/stream/Stream\\.h$"
      "/cmake/Brimsels/BrimselsConfig\\.cmake$" "/pkgconfig/brimsels\\.pc$" "(^|/)(lib)?brimsels\\.(a|lib)$")
    set(found ${installed})
    list(FILTER found INCLUDE REGEX "${want}")
    if(NOT found)
      message(FATAL_ERROR "with BRIMSELS_INSTALL on, the consumer's install lacks ${want}:\n${installed}")
    endif()
  endforeach()
  set(found ${installed})
  list(FILTER found INCLUDE REGEX "^bin/.*(pourtimer|gulptimer)")
  if(found)
    message(FATAL_ERROR "with BRIMSELS_INSTALL on, the consumer's install holds our programs: ${found}")
  endif()
endif()
message(STATUS "the ${MODE} consumer built the library alone, listed its own test, installed its own program")
