# cmake -P ConsumerTest.cmake: builds examples/ and consumer/ against the
# installed package and runs the results. MODE=install installs the build into an empty prefix;
# MODE=DEB, TGZ or ZIP makes that release archive with cpack and unpacks it
# (the .deb through dpkg-deb -x). Either way the examples
# are configured with find_package(Brimsels) and CMAKE_PREFIX_PATH, and one is
# compiled again with nothing but the flags of pkg-config.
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

# A cross build's programs run under its emulator, in the build's own wine
# prefix (the consumer's build folders would otherwise each get a new one).
set(exe_suffix "")
set(launcher "")
if(TARGET_WIN32)
  set(exe_suffix ".exe")
  set(launcher "${EMULATOR}")
  if(NOT DEFINED ENV{WINEPREFIX})
    set(ENV{WINEPREFIX} "${BRIMSELS_BINARY_DIR}/wineprefix")
  endif()
endif()

# The prefix to build against.
if(MODE STREQUAL "install")
  set(prefix "${WORK}/prefix")
  run(COMMAND "${CMAKE_COMMAND}" --install "${BRIMSELS_BINARY_DIR}" --prefix "${prefix}")
else()
  # MODE is the archive's generator: DEB, TGZ or ZIP.
  run(COMMAND "${CMAKE_CPACK_COMMAND}"
    --config "${BRIMSELS_BINARY_DIR}/CPackConfig.cmake" -G ${MODE} -B "${WORK}/cpack")
  file(GLOB archive "${WORK}/cpack/*.zip" "${WORK}/cpack/*.tar.gz")
  file(GLOB debs "${WORK}/cpack/*.deb")
  file(MAKE_DIRECTORY "${WORK}/unpacked")
  if(MODE STREQUAL "DEB")
    # The packages as Debian splits a library: the development files, the
    # programs and, in a shared build, the shared libraries, each a .deb of
    # its own. Unpacked together they are the whole install.
    set(expected libbrimsels-dev brimsels-tools)
    if(SHARED)
      list(APPEND expected libbrimsels0.3)
    endif()
    set(packages)
    foreach(deb IN LISTS debs)
      run(COMMAND dpkg-deb -f "${deb}" Package)
      string(STRIP "${OUT}" package)
      list(APPEND packages ${package})
      set(deb_${package} "${deb}")
      run(COMMAND dpkg-deb -x "${deb}" "${WORK}/unpacked")
    endforeach()
    list(SORT packages)
    list(SORT expected)
    if(NOT packages STREQUAL expected)
      message(FATAL_ERROR "the .deb packages are '${packages}', expected '${expected}'")
    endif()
    set(prefix "${WORK}/unpacked/usr")
    # Which package holds what: the headers, libraries, CMake package and
    # brimsels.pc in the development package, the programs and their manual
    # pages in the tools, the shared libraries themselves in the run-time
    # package; nothing in two of them.
    set(contents_libbrimsels-dev "/usr/include/Brimsels/Brimsels.h$" "/cmake/Brimsels/BrimselsConfig.cmake$"
      "/pkgconfig/brimsels.pc$" "/libbrimsels\\.(a|so)$" "/libbrimsels_platform\\.(a|so)$")
    set(contents_brimsels-tools "/usr/bin/pourtimer$" "/usr/bin/gulptimer$"
      "/usr/share/man/man1/pourtimer\\.1\\.gz$" "/usr/share/man/man1/gulptimer\\.1\\.gz$")
    set(contents_libbrimsels0.3 "/libbrimsels\\.so\\.0\\.3" "/libbrimsels_platform\\.so\\.0\\.3")
    set(all_files)
    foreach(package IN LISTS packages)
      run(COMMAND dpkg-deb -c "${deb_${package}}")
      string(REGEX REPLACE " -> [^\n]*" "" OUT "${OUT}")
      string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" files "${OUT}")
      string(REPLACE "\n" "" files "${files}")
      foreach(want IN LISTS contents_${package})
        set(found ${files})
        list(FILTER found INCLUDE REGEX "${want}")
        if(NOT found)
          message(FATAL_ERROR "${package} lacks ${want}:\n${OUT}")
        endif()
      endforeach()
      foreach(other IN LISTS packages)
        if(other STREQUAL package)
          continue()
        endif()
        foreach(want IN LISTS contents_${other})
          set(found ${files})
          list(FILTER found INCLUDE REGEX "${want}")
          if(found)
            message(FATAL_ERROR "${package} holds ${found}, which belongs in ${other}")
          endif()
        endforeach()
      endforeach()
      # What Debian asks of each package: its own copyright file and
      # packaging changelog, and no error or warning from lintian (--pedantic)
      # where it is installed.
      foreach(doc copyright changelog.Debian.gz)
        if(NOT "./usr/share/doc/${package}/${doc}" IN_LIST files)
          message(FATAL_ERROR "${package} lacks /usr/share/doc/${package}/${doc}")
        endif()
      endforeach()
      find_program(LINTIAN lintian)
      if(LINTIAN)
        execute_process(COMMAND "${LINTIAN}" --pedantic "${deb_${package}}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
        # The one tag that stays, on the shared libraries' package: CPack
        # writes a postinst and postrm calling ldconfig for any package with
        # libraries under /usr/lib (the ldconfig trigger is there as well).
        string(REGEX REPLACE "(^|\n)W: libbrimsels0\\.3: maintscript-calls-ldconfig \\[post(inst|rm)\\]" "" out "${out}")
        if(out MATCHES "(^|\n)[EWP]: ")
          message(FATAL_ERROR "lintian --pedantic reports on ${package}:\n${out}")
        endif()
      endif()
    endforeach()
    # The programs' Depends names the C and C++ run times, as dpkg-shlibdeps
    # found them, and the programs go out without their symbol tables.
    run(COMMAND dpkg-deb -f "${deb_brimsels-tools}" Depends)
    if(NOT OUT MATCHES "(^|, )libc6 " OR NOT OUT MATCHES "(^|, )libstdc\\+\\+6 ")
      message(FATAL_ERROR "brimsels-tools's Depends lacks libc6 or libstdc++6: ${OUT}")
    endif()
    foreach(program pourtimer gulptimer)
      execute_process(COMMAND "${NM}" "${prefix}/bin/${program}" OUTPUT_VARIABLE symbols ERROR_QUIET)
      if(NOT symbols STREQUAL "")
        message(FATAL_ERROR "the .deb's ${program} is not stripped")
      endif()
    endforeach()
  else()
    list(LENGTH archive count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "expected one archive in ${WORK}/cpack, found: ${archive}")
    endif()
    # One folder named after the package, holding the prefix's folders.
    run(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${WORK}/unpacked")
    file(GLOB prefix LIST_DIRECTORIES true "${WORK}/unpacked/*")
  endif()
endif()
message(STATUS "building against ${prefix}")

# What a user of the package finds there.
foreach(required include/Brimsels/Brimsels.h bin/pourtimer${exe_suffix} bin/gulptimer${exe_suffix})
  if(NOT EXISTS "${prefix}/${required}")
    message(FATAL_ERROR "the package lacks ${required}")
  endif()
endforeach()
file(GLOB_RECURSE config "${prefix}/*/BrimselsConfig.cmake")
file(GLOB_RECURSE pc "${prefix}/*/brimsels.pc")
file(GLOB_RECURSE testing_headers "${prefix}/include/*/testing/*")
if(NOT config OR NOT pc)
  message(FATAL_ERROR "the package lacks its CMake package or brimsels.pc")
endif()
if(testing_headers)
  message(FATAL_ERROR "the package holds test-only headers: ${testing_headers}")
endif()

# Every installed header compiles on its own, first and alone in a file, so
# none needs another included before it nor one the install lacks; the face's
# implementation header stays out of the install.
if(MODE STREQUAL "install")
  if(EXISTS "${prefix}/include/Brimsels/stream/Failure.h")
    message(FATAL_ERROR "the install holds stream/Failure.h, a header of the library's own sources")
  endif()
  file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/Brimsels/*.h")
  foreach(header IN LISTS headers)
    file(WRITE "${WORK}/header.cpp" "#include <${header}>\n")
    run(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -fsyntax-only "-I${prefix}/include" "${WORK}/header.cpp")
  endforeach()
endif()

# The installed libraries and programs hold no test hook: none of the hooks'
# functions is defined in them (a stripped program shows no names at all).
file(GLOB_RECURSE libraries "${prefix}/*.a" "${prefix}/*.so" "${prefix}/*.so.*" "${prefix}/*.dll")
if(NOT libraries)
  message(FATAL_ERROR "the package holds no library")
endif()
foreach(library IN LISTS libraries ITEMS "${prefix}/bin/pourtimer${exe_suffix}" "${prefix}/bin/gulptimer${exe_suffix}")
  if(IS_SYMLINK "${library}")
    continue()
  endif()
  run(COMMAND "${NM}" -C --defined-only "${library}")
  foreach(hook ForceSyncIo ForceIoBackend OverrideBytesPerSector QueryHandleInfo LastCreateFileCall
      ArmFault ClearFaults CallCount ResetCallCounts CompleteOverlappedAtOnce)
    if(OUT MATCHES "[^A-Za-z0-9_]${hook}\\(")
      message(FATAL_ERROR "${library} defines the test hook ${hook}")
    endif()
  endforeach()
  # A shared library exports its public interface only: none of the back
  # end's own functions is in its dynamic symbol table.
  if(library MATCHES "\\.so")
    run(COMMAND "${NM}" -D -C --defined-only "${library}")
    foreach(internal "sys::" "uring::" "ErrnoToWin32\\(" "StartOverlapped\\(" "HandleMode\\("
        "RememberCreateFile\\(" "SyncIoForced\\(" "BytesPerSectorOverride\\(")
      if(OUT MATCHES "${internal}")
        message(FATAL_ERROR "${library} exports the internal ${internal}")
      endif()
    endforeach()
  endif()
endforeach()

# The version file: a 0.x package meets a request of its own minor version
# only, since a new minor version may change the interface.
file(GLOB_RECURSE version_file "${prefix}/*/BrimselsConfigVersion.cmake")
function(expect_version_accepts request expected)
  string(REPLACE "." ";" fields "${request}")
  list(LENGTH fields PACKAGE_FIND_VERSION_COUNT)
  list(GET fields 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET fields 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION "${request}")
  set(PACKAGE_FIND_VERSION_PATCH 0)
  set(PACKAGE_FIND_VERSION_TWEAK 0)
  include("${version_file}")
  if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL "${expected}")
    message(FATAL_ERROR "version ${PACKAGE_VERSION} against a request for ${request}: "
      "compatible is '${PACKAGE_VERSION_COMPATIBLE}', expected '${expected}'")
  endif()
endfunction()
foreach(case "0.3;TRUE" "0.3.0;TRUE" "0.2;FALSE" "0.4;FALSE" "1.3;FALSE")
  expect_version_accepts(${case})
endforeach()

# examples/ as an outside project.
set(configure "${CMAKE_COMMAND}" -S "${BRIMSELS_SOURCE_DIR}/examples" -B "${WORK}/examples"
  -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if(TOOLCHAIN)
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
else()
  list(APPEND configure "-DCMAKE_CXX_COMPILER=${CXX}")
endif()
run(COMMAND ${configure})
run(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/examples")

# consumer/ likewise: a program with names, macros and headers of its own that
# the library must leave alone.
set(consumer_src "${BRIMSELS_SOURCE_DIR}/tests/package/consumer")
list(TRANSFORM configure REPLACE "^${BRIMSELS_SOURCE_DIR}/examples$" "${consumer_src}")
list(TRANSFORM configure REPLACE "^${WORK}/examples$" "${WORK}/consumer")
run(COMMAND ${configure})
run(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/consumer")

# linestats once more, from the flags of pkg-config alone. On a cross build
# the host's .pc files stay out of the search.
get_filename_component(pc_dir "${pc}" DIRECTORY)
if(TARGET_WIN32)
  set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
  set(link_static -static)
else()
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  set(link_static "")
  # A shared build's library, for the program linked by pkg-config's flags.
  set(ENV{LD_LIBRARY_PATH} "${pc_dir}/..")
endif()
run(COMMAND pkg-config --cflags --libs brimsels)
string(STRIP "${OUT}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -O2 "${BRIMSELS_SOURCE_DIR}/examples/linestats.cpp"
  ${flags} ${link_static} -o "${WORK}/linestats_pc${exe_suffix}")
# The consumer too, its own headers first on the path.
run(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -O2 "-I${consumer_src}/own" "${consumer_src}/consumer.cpp"
  ${flags} ${link_static} -o "${WORK}/consumer_pc${exe_suffix}")

# The README's example, as it stands there (its first C++ block), from the
# flags of pkg-config alone.
file(READ "${BRIMSELS_SOURCE_DIR}/README.md" readme)
if(NOT readme MATCHES "```cpp\n(.*)")
  message(FATAL_ERROR "README.md has no C++ example")
endif()
string(FIND "${CMAKE_MATCH_1}" "```" block_end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${block_end} readme_example)
file(WRITE "${WORK}/readme_example.cpp" "${readme_example}")
run(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -O2 "${WORK}/readme_example.cpp"
  ${flags} ${link_static} -o "${WORK}/readme_example${exe_suffix}")

# Runs an example; the exit status in RC, standard output in OUT, standard error in ERR.
function(example program)
  execute_process(COMMAND ${launcher} "${program}${exe_suffix}" ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(RC "${rc}" PARENT_SCOPE)
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

function(expect program expected)
  example("${program}" ${ARGN})
  if(NOT RC EQUAL 0 OR NOT OUT STREQUAL "${expected}")
    message(FATAL_ERROR "${program} ${ARGN}: status ${RC}\nexpected:\n${expected}\ngot:\n${OUT}${ERR}")
  endif()
endfunction()

# A failure is one line on standard error that names the file, and a non-zero status.
function(expect_failure program file)
  example("${program}" ${ARGN})
  string(REGEX MATCHALL "\n" lines "${ERR}")
  list(LENGTH lines count)
  string(FIND "${ERR}" "${file}" named)
  if(RC EQUAL 0 OR NOT count EQUAL 1 OR named EQUAL -1 OR NOT OUT STREQUAL "")
    message(FATAL_ERROR "${program} ${ARGN}: status ${RC}, expected one error line naming ${file}\n"
      "stdout: ${OUT}\nstderr: ${ERR}")
  endif()
endfunction()

# The reference file: a CRLF line, a line longer than a block (carried whole),
# an empty line, a line longer than the reader's carry limit (measured in
# pieces, its CR LF split across them), and a last line without a line end.
string(REPEAT "x" 300000 long)
string(REPEAT "y" 1500000 longer)
file(WRITE "${WORK}/reference.txt" "first\r\n${long}\n\n${longer}\r\nlast")
file(WRITE "${WORK}/empty.txt" "")

set(ex "${WORK}/examples")
foreach(linestats "${ex}/linestats" "${WORK}/linestats_pc" "${ex}/linestats_face")
  expect("${linestats}" "lines: 5\nbytes: 1800015\nlongest line: 1500000\n" reference.txt)
  expect("${linestats}" "lines: 0\nbytes: 0\nlongest line: 0\n" empty.txt)
  expect_failure("${linestats}" missing.txt missing.txt)
endforeach()

# 200000 rows are several blocks; the last row is "200000,40000000000".
expect("${ex}/numberfile" "rows: 200000\nbytes: 3542656\nfinishing: yes\n" numbers.csv 200000)
file(SIZE "${WORK}/numbers.csv" size)
file(STRINGS "${WORK}/numbers.csv" rows REGEX "^200000,")
if(NOT size EQUAL 3542656 OR NOT rows STREQUAL "200000,40000000000")
  message(FATAL_ERROR "numbers.csv: ${size} bytes, last row '${rows}'")
endif()
expect("${ex}/linestats" "lines: 200000\nbytes: 3542656\nlongest line: 18\n" numbers.csv)
expect_failure("${ex}/numberfile" no-such-folder/numbers.csv no-such-folder/numbers.csv 10)
expect("${ex}/numberfile_face" "rows: 200000\nbytes: 3542656\n" numbers_face.csv 200000)
file(SHA256 "${WORK}/numbers.csv" want)
file(SHA256 "${WORK}/numbers_face.csv" got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "numberfile_face: its file differs from numberfile's")
endif()
expect_failure("${ex}/numberfile_face" no-such-folder/numbers.csv no-such-folder/numbers.csv 10)

# The README's example writes 1 to 100000 a line each and sums them read back.
expect("${WORK}/readme_example" "5000050000\n")
file(SIZE "${WORK}/numbers.txt" size)
if(NOT size EQUAL 588895)
  message(FATAL_ERROR "the README's example wrote ${size} bytes to numbers.txt, not 588895")
endif()

# The consumer writes 1 to 100000 a line each, by the face and by the raw
# writer, and reads both back. Its own DWORD and HANDLE are 8 bytes each;
# on Windows they are <windows.h>'s, 4 bytes each.
if(TARGET_WIN32)
  set(own_sizes "4 4")
else()
  set(own_sizes "8 8")
endif()
file(MAKE_DIRECTORY "${WORK}/consumed")
foreach(consumer "${WORK}/consumer/consumer" "${WORK}/consumer_pc")
  expect("${consumer}" "face: 100000 lines, sum 5000050000\nraw: 100000 lines, sum 5000050000\nown names: ${own_sizes} 1 7\n" consumed)
  file(SIZE "${WORK}/consumed/face.txt" face_size)
  file(SIZE "${WORK}/consumed/raw.txt" raw_size)
  if(NOT face_size EQUAL 588895 OR NOT raw_size EQUAL 688895)
    message(FATAL_ERROR "${consumer}: face.txt ${face_size} bytes, raw.txt ${raw_size}")
  endif()
endforeach()

foreach(copyfile copyfile copyfile_face)
  foreach(source reference.txt numbers.csv empty.txt)
    file(SIZE "${WORK}/${source}" size)
    expect("${ex}/${copyfile}" "copied ${size} bytes\n" ${source} copy.bin)
    file(SHA256 "${WORK}/${source}" want)
    file(SHA256 "${WORK}/copy.bin" got)
    if(NOT want STREQUAL got)
      message(FATAL_ERROR "${copyfile}: the copy of ${source} differs")
    endif()
  endforeach()
  expect_failure("${ex}/${copyfile}" missing.txt missing.txt copy.bin)
  expect_failure("${ex}/${copyfile}" no-such-folder/copy.bin reference.txt no-such-folder/copy.bin)
endforeach()

# The packaged programs start: gulptimer in a folder without its data file
# prints its banner and reports the missing file.
file(MAKE_DIRECTORY "${WORK}/nodata")
execute_process(COMMAND ${launcher} "${prefix}/bin/gulptimer${exe_suffix}" -nowait
  WORKING_DIRECTORY "${WORK}/nodata" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "correct_file.txt" banner)
if(NOT rc EQUAL 0 OR banner EQUAL -1)
  message(FATAL_ERROR "packaged gulptimer: status ${rc}\n${out}${err}")
endif()
message(STATUS "the examples built against ${prefix} give the expected results")
