# Shared build rules: warnings, sanitizers, tests, fuzz targets and benchmarks.

set(STATION_WARNINGS -Wall -Wextra)
if(STATION_WERROR)
  list(APPEND STATION_WARNINGS -Werror)
endif()
# Results are specified in single precision: no contraction into fused multiply-adds.
add_compile_options(-ffp-contract=off)

# With libFuzzer (STATION_FUZZ and clang) the whole build carries libFuzzer's
# coverage instrumentation and the sanitizers, so that the edges of the parsers
# inside the libraries guide the fuzzer; only the fuzz targets link libFuzzer.
set(STATION_LIBFUZZER OFF)
if(STATION_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(STATION_LIBFUZZER ON)
  set(STATION_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # clang links the sanitizer runtimes into executables only: a shared library
  # resolves their symbols when it is loaded, so it cannot be linked with
  # --no-undefined.
  function(station_fuzz_shared_libraries dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(options ${target} LINK_OPTIONS)
      if(type STREQUAL "SHARED_LIBRARY" AND options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${options})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
      station_fuzz_shared_libraries(${sub})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL station_fuzz_shared_libraries ${CMAKE_SOURCE_DIR})
endif()

if(STATION_SANITIZE)
  # float-cast-overflow is not part of gcc's "undefined" group: named so a
  # conversion of an out-of-range real to an integer fails the run.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The thread sanitizer cannot share a program with the address sanitizer.
if(STATION_TSAN)
  if(STATION_SANITIZE)
    message(FATAL_ERROR "STATION_TSAN and STATION_SANITIZE need separate build folders")
  endif()
  # -Wno-tsan: the fences inside Boost.Asio are not instrumented, and GCC says
  # so for every file that includes it.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

# station_target_defaults(<target>): warnings for our own code.
function(station_target_defaults target)
  target_compile_options(${target} PRIVATE ${STATION_WARNINGS})
endfunction()

# station_add_gtest(<name> LABEL <label> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>])
# One test program per deliverable area; every TEST becomes its own CTest entry.
function(station_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(STATION_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  endif()
  station_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(props LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    list(APPEND props ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# station_add_fuzz(<name> SOURCE <file> LIBS <libs...> [CORPUS <dir>] [RUNS <n>])
# With STATION_FUZZ and clang the target links libFuzzer; otherwise it links the
# standalone driver, which replays the corpus and a bounded number of mutations.
# Either way CTest runs it bounded, under the label "fuzz".
function(station_add_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS;RUNS" "LIBS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(${name} ${ARG_SOURCE})
  station_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # The helpers every fuzz target may use (fuzz/memory_file.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/fuzz/include)
  set(args -runs=${ARG_RUNS} -seed=1)
  if(STATION_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # libFuzzer adds the inputs it finds to its first corpus folder: one in the
    # build folder, so the checked-in corpus stays as it is. Instrumented
    # libraries run slower; the run also ends well before the CTest time-out.
    set(found ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${found})
    list(APPEND args -max_total_time=240 ${found})
  else()
    target_link_libraries(${name} PRIVATE station_fuzz_driver)
  endif()
  if(ARG_CORPUS)
    list(APPEND args ${ARG_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} ${args})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# station_add_benchmark(<name> SOURCES <files...> LIBS <libs...>)
# Benchmarks are built, not run by CTest: speed is read from them by hand.
function(station_add_benchmark name)
  if(NOT STATION_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  station_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# station_version_definitions(<target> <PREFIX>): <PREFIX>_VERSION_MAJOR,
# _MINOR, _PATCH and _TWEAK from the project version (missing parts are 0),
# for a library that reports its own version.
function(station_version_definitions target prefix)
  set(defs)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(value "${PROJECT_VERSION_${part}}")
    if(value STREQUAL "")
      set(value 0)
    endif()
    list(APPEND defs ${prefix}_VERSION_${part}=${value})
  endforeach()
  target_compile_definitions(${target} PRIVATE ${defs})
endfunction()

# station_shared_library(<Name> <prefix> SOURCES <files...> [LINK <libs...>])
# Builds lib<Name>.so from the sources through an object library, plus
# <prefix>_internal, a static library of the same objects through which tests
# reach internal helpers. Public headers live in include/ of the calling folder.
function(station_shared_library name prefix)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${prefix}_objects OBJECT ${ARG_SOURCES})
  station_target_defaults(${prefix}_objects)
  target_include_directories(${prefix}_objects PUBLIC ${dir}/include PRIVATE ${dir} ${dir}/src)
  string(TOUPPER ${prefix} upper)
  target_compile_definitions(${prefix}_objects PUBLIC ${upper}_BUILDING)
  target_link_libraries(${prefix}_objects PUBLIC ${ARG_LINK})

  add_library(${name} SHARED $<TARGET_OBJECTS:${prefix}_objects>)
  target_include_directories(${name} PUBLIC ${dir}/include)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)

  add_library(${prefix}_internal STATIC $<TARGET_OBJECTS:${prefix}_objects>)
  target_include_directories(${prefix}_internal PUBLIC ${dir}/include ${dir} ${dir}/src)
  target_link_libraries(${prefix}_internal PUBLIC ${ARG_LINK})
endfunction()

# station_folder_checks(<prefix> [SHARED <Name>] [LIBS <libs...>])
# Picks up tests/*_test.cpp (one gtest program, <PREFIX>_SO naming the shared
# library for export checks), fuzz/*_fuzz.cpp (corpus in fuzz/corpus/<name>/)
# and bench/*_bench.cpp of the calling folder, linked against <prefix>_internal.
function(station_folder_checks prefix)
  cmake_parse_arguments(ARG "" "SHARED;LABEL" "LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(libs ${prefix}_internal ${ARG_LIBS})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
  if(tests)
    set(env "")
    if(ARG_SHARED)
      string(TOUPPER ${prefix} upper)
      set(env ENV "${upper}_SO=$<TARGET_FILE:${ARG_SHARED}>")
    endif()
    station_add_gtest(${prefix}_tests LABEL ${ARG_LABEL} SOURCES ${tests} LIBS ${libs} ${CMAKE_DL_LIBS} ${env})
    if(ARG_SHARED)
      add_dependencies(${prefix}_tests ${ARG_SHARED})
    endif()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(fname ${src} NAME_WE)
    set(corpus "")
    if(EXISTS ${dir}/fuzz/corpus/${fname})
      set(corpus CORPUS ${dir}/fuzz/corpus/${fname})
    endif()
    station_add_fuzz(${prefix}_${fname} SOURCE ${src} LIBS ${libs} ${corpus})
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*_bench.cpp)
  if(benches)
    station_add_benchmark(${prefix}_bench SOURCES ${benches} LIBS ${libs})
  endif()
endfunction()

# station_platform_library(<target> <output name> SOURCES <files...>
#                          [PUBLIC_LINK <libs...>] [PRIVATE_LINK <libs...>])
# A platform library as lib<output name>.so, so that its state (registry,
# message-box sink, rand(), port map, user-interface model) exists once per
# process however many libraries link it. Symbols are hidden unless the public
# headers mark them with the folder's export macro. <target>_internal is a
# static library of the same objects, with src/ on its include path, through
# which the folder's own tests reach internal helpers; nothing else links it.
function(station_platform_library target output)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${target}_objects OBJECT ${ARG_SOURCES})
  station_target_defaults(${target}_objects)
  target_include_directories(${target}_objects PUBLIC ${dir}/include PRIVATE ${dir}/src)
  target_link_libraries(${target}_objects PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})

  add_library(${target} SHARED $<TARGET_OBJECTS:${target}_objects>)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output})
  target_include_directories(${target} PUBLIC ${dir}/include)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)

  add_library(${target}_internal STATIC $<TARGET_OBJECTS:${target}_objects>)
  target_include_directories(${target}_internal PUBLIC ${dir}/include ${dir}/src)
  target_link_libraries(${target}_internal PUBLIC ${ARG_PUBLIC_LINK} ${ARG_PRIVATE_LINK})
endfunction()
