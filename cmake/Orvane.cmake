# Helpers shared by every folder's CMakeLists.

# The libraries compile in batches of a few sources each (one translation unit
# per batch): most of a library source's compile time goes to the headers it
# shares with its neighbours (Dear ImGui, the standard library), so a batch
# costs little more than one of its sources, and a cold build of the libraries
# takes half the time. So the private names of a library's sources
# (anonymous namespaces, static functions) never repeat one another: a batch
# of 0 puts the whole library into one unit. A helper that several sources
# need has one home in a header of the lowest layer its users may include.
option(ORVANE_UNITY_BUILD "Compile each library in batches of sources" ON)
set(ORVANE_UNITY_BATCH 8 CACHE STRING "Sources per batch of a library (0: the whole library)")

# orvane_library(<target> [SUBDIRS <folders...>] [DEPS <libs...>] [EXCLUDE <files...>] [ALONE <files...>])
# One static library made of every .cpp of the calling folder (not recursive)
# and of each folder listed under SUBDIRS (relative to the calling folder, not
# recursive either): a library split into sub-folders by layer stays one
# target. EXCLUDE and ALONE paths are relative to the calling folder
# (e.g. nodes/KalvexDspZoomDecimators.cpp).
# Files under ALONE compile on their own, outside the batches: those that
# include headers defining macros with common names (X11's Bool, Status).
# Each library's call says why each of its ALONE files is there.
function(orvane_library target)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;EXCLUDE;ALONE" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub ${ARG_SUBDIRS})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      message(FATAL_ERROR "orvane_library(${target}): no sub-folder ${sub}")
    endif()
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    # Includes name their header from the checkout's root ("dsp/kalvexdsp/
    # nodes/KalvexDspObj.h") or from the including file's own folder, so that
    # each include line shows which layer it reaches into.
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ORVANE_UNITY_BUILD)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH})
      foreach(f ${ARG_ALONE})
        set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvane_tests(<prefix> LIBS <libs...> [THREADING <test files...>] [REALTIME <test files...>]
#              [PLAIN <test files...>] [LABELS <labels...>])
# Every test_*.cpp of the calling folder becomes one GoogleTest program
# <prefix>_<name>. Files listed under THREADING carry the label "threading"
# and are the only ones built in the ThreadSanitizer tree. Files listed under
# REALTIME stream in real time (paced boards, audio clocks, timers): CTest
# runs them alone, so that the programs running beside them cannot starve
# their threads; they carry the label "realtime". Files listed under PLAIN
# check less in a sanitizer build (a case skipped, a bound relaxed): label
# "plain". Tests that run the receiver program get the label "program" (see
# orvane_test_finish). scripts/test.sh picks each tree's tests by label.
#
# With ORVANE_TESTS_IN_ALL off the test programs are left out of the default
# target: a tree then builds just the test programs it is asked for.
option(ORVANE_TESTS_IN_ALL "Build every test program with the default target" ON)
# The optimisation of the test programs' own code (the libraries they test
# keep the tree's level). Test sources are most of a build, and their code
# generation most of that: -O1 in the plain tree, whose real-time tests make
# their signals as they stream; -O0 under a sanitizer, where instrumenting
# optimised test code took a third again as long and the code under test is
# what the sanitizer is there for.
if(ORVANE_SANITIZE STREQUAL "")
  set(ORVANE_TEST_OPT -O1)
else()
  set(ORVANE_TEST_OPT -O0)
endif()
# GCC 12, once it has inlined std::string's operator+ at -O1, warns that the
# copy writes past the end of the string object or overflows it: a false
# alarm of that compiler's flow analysis, raised by tests that build a
# command line or a message by concatenation.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORVANE_TEST_OPT -Wno-array-bounds -Wno-stringop-overflow)
endif()
# The precompiled header all test programs of the tree share. A program
# reusing it must be compiled with the same options: the test programs all
# take ORVANE_TEST_OPT and the same GoogleTest and thread flags; definitions
# the header does not read may differ.
function(orvane_test_pch)
  if(TARGET orvane_test_pch)
    return()
  endif()
  add_library(orvane_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
  # -pthread on every test program: some libraries' flags bring it (the audio
  # library's), and Clang refuses a header compiled without it in a program
  # compiled with it.
  target_compile_options(orvane_test_pch PRIVATE ${ORVANE_TEST_OPT} -pthread -Winvalid-pch)
  target_link_libraries(orvane_test_pch PRIVATE GTest::gtest Threads::Threads)
  # The audio library's flags bring _REENTRANT to many test programs; the
  # header is only usable where it is defined the same way.
  target_compile_definitions(orvane_test_pch PUBLIC _REENTRANT)
  target_precompile_headers(orvane_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/TestPch.h)
  if(NOT ORVANE_TESTS_IN_ALL)
    set_target_properties(orvane_test_pch PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

function(orvane_tests prefix)
  orvane_test_pch()
  cmake_parse_arguments(ARG "" "" "LIBS;THREADING;REALTIME;PLAIN;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(t ${tests})
    get_filename_component(fname ${t} NAME)
    get_filename_component(name ${t} NAME_WE)
    string(REGEX REPLACE "^test_" "" short ${name})
    set(labels ${ARG_LABELS})
    if(fname IN_LIST ARG_THREADING)
      list(APPEND labels threading)
    elseif(ORVANE_SANITIZE STREQUAL "tsan")
      continue()
    endif()
    if(fname IN_LIST ARG_REALTIME)
      list(APPEND labels realtime)
    endif()
    if(fname IN_LIST ARG_PLAIN)
      list(APPEND labels plain)
    endif()
    set(exe ${prefix}_${short})
    add_executable(${exe} ${t})
    if(NOT ORVANE_TESTS_IN_ALL)
      set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    target_compile_options(${exe} PRIVATE ${ORVANE_TEST_OPT} -pthread -Winvalid-pch)
    target_precompile_headers(${exe} REUSE_FROM orvane_test_pch)
    target_compile_definitions(${exe} PRIVATE _REENTRANT)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE
      ORVANE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORVANE_PYTHON="/usr/bin/python3")
    # One CTest entry per program: each program runs its cases in one process,
    # so fixtures that call the Python references run once per program.
    # Finished once the folder's CMakeLists has added its own definitions
    # and dependencies (see orvane_test_finish).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL orvane_test_finish [[${exe}]])")
    add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${exe} PROPERTIES TIMEOUT 600)
    if(labels)
      set_tests_properties(${exe} PROPERTIES LABELS "${labels}")
    endif()
    if(fname IN_LIST ARG_REALTIME)
      set_tests_properties(${exe} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

# Path definitions of the test programs (folders of the checkout and the
# build, programs the tests run) that hold absolute paths. Kept on the
# compile line they would make every test source's object depend on where
# the checkout lies, so a fresh clone would miss the compiler cache for all
# of them. orvane_test_paths(<target>) moves each NAME="value" of the list
# below into a small generated source file of the target; NAME then stands
# for a pointer to that string (declared in tests/TestPaths.h, which comes
# with the test programs' precompiled header). Called at the end of the folder's
# CMakeLists, after the folder added its own definitions.
set(ORVANE_TEST_PATH_NAMES ORVANE_TEST_SOURCE_DIR ORVANE_TEST_BINARY_DIR ORVANE_SOURCE_DIR ORVANE_RUN_DIR
  ORVANE_DAB_HARNESS TREVASK_EXE TREVASK_RUN_DIR PLOT_DEMO_PROGRAM)
function(orvane_test_paths target)
  get_target_property(defs ${target} COMPILE_DEFINITIONS)
  if(NOT defs)
    return()
  endif()
  set(kept)
  set(names)
  foreach(d IN LISTS defs)
    if(d MATCHES "^([A-Z_]+)=\"(.*)\"$" AND CMAKE_MATCH_1 IN_LIST ORVANE_TEST_PATH_NAMES)
      # A later definition of the same name wins, as on the compile line.
      set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      list(APPEND names ${CMAKE_MATCH_1})
    else()
      list(APPEND kept "${d}")
    endif()
  endforeach()
  if(NOT names)
    return()
  endif()
  list(REMOVE_DUPLICATES names)
  set(body "// Generated by the build for ${target}.\n")
  foreach(n IN LISTS names)
    string(APPEND body "extern \"C\" const char* const orvane_path_${n} = \"${value_${n}}\";\n")
    list(APPEND kept "${n}=orvane_path_${n}")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "${body}")
  # A few string definitions: loading the tests' precompiled header would
  # cost this file a hundred times its own compile time.
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
  target_sources(${target} PRIVATE ${out})
  # TestPaths.h comes with the precompiled header.
endfunction()

# orvane_test_finish(<target>): run at the end of the folder's CMakeLists.
# Moves the path definitions out of the compile line, and gives the tests
# that run the receiver program the label "program" and a high cost (they
# are the longest by far), so that a build tree without timing history from
# an earlier ctest run starts them first instead of leaving them for the
# tail of a parallel run.
function(orvane_test_finish target)
  orvane_test_paths(${target})
  get_target_property(deps ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(deps AND "orvane" IN_LIST deps)
    get_test_property(${target} LABELS labels)
    if(labels STREQUAL "NOTFOUND")
      set(labels)
    endif()
    list(APPEND labels program)
    set_tests_properties(${target} PROPERTIES COST 1000 LABELS "${labels}")
  endif()
endfunction()
