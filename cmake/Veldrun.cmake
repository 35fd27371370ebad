# One static library per source folder; a folder with no sources of its own is an
# interface library so that dependents can link it all the same. Its files are
# compiled in unity batches, so their file-scope names must differ.
function(veldrun_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    veldrun_unity(${name} ${VELDRUN_LIBRARY_UNITY_FILES})
    veldrun_alone(${name} STD_PCH)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Compiling a folder as a few large batches parses the shared headers once per
# batch instead of once per file, which is most of the build's time.
function(veldrun_unity target batch)
  if(VELDRUN_UNITY AND batch GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# One GoogleTest executable per test folder, from every *_test.cpp in it.
# The files are compiled together in unity batches, so the helpers in their
# anonymous namespaces need names that are unique within the folder.
#
# CTest runs each program once for all its tests, since starting a
# sanitizer-built program costs more than most tests do. The suites named
# after SLOW run as tests of their own and start first, so that two cores
# finish together; COST marks a whole program as slow. The suites named
# after CPU_LIMIT (rows that hold a run to a CPU limit or ceiling) run so
# too, one at a time across the whole suite (veldrun_add_suite_tests).
function(veldrun_test_folder name)
  cmake_parse_arguments(ARG "" "COST" "DEPS;SLOW;CPU_LIMIT" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _srcs)
    return()
  endif()
  veldrun_test_program(${name} ${_srcs} DEPS ${ARG_DEPS})
  # (A deferred call reads its arguments when it runs: pass the name.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL veldrun_alone [[${name}]])")
  if(NOT ARG_COST)
    list(LENGTH _srcs ARG_COST)
  endif()
  veldrun_add_suite_tests(${name} ${ARG_COST} "*" SLOW ${ARG_SLOW} CPU_LIMIT ${ARG_CPU_LIMIT})
endfunction()

# The GoogleTest filter (into `out`) of the suites given: with PREFIXED a
# suite also matches under a parameterized instantiation's prefix.
function(veldrun_suite_filter out)
  cmake_parse_arguments(ARG "PREFIXED" "" "" ${ARGN})
  set(_patterns "")
  foreach(_suite IN LISTS ARG_UNPARSED_ARGUMENTS)
    list(APPEND _patterns "${_suite}.*")
    if(ARG_PREFIXED)
      list(APPEND _patterns "*/${_suite}.*")
    endif()
  endforeach()
  list(JOIN _patterns ":" _patterns)
  set(${out} "${_patterns}" PARENT_SCOPE)
endfunction()

# The CTest tests of one program: each suite after SLOW or CPU_LIMIT a test
# of its own, started first, and one test (of `cost`) for the rest of
# `filter` (GoogleTest patterns). With PREFIXED a suite also matches under a
# parameterized instantiation's prefix. OUT names a variable for the tests'
# names. The CPU_LIMIT tests hold one lock, so that no two of them run
# together: a child held to a few seconds of CPU, or a run whose ceiling
# must fall in one place, shares the machine with the other tests but never
# with another such row.
function(veldrun_add_suite_tests name cost filter)
  cmake_parse_arguments(ARG "PREFIXED" "OUT" "SLOW;CPU_LIMIT" ${ARGN})
  set(_prefixed "")
  if(ARG_PREFIXED)
    set(_prefixed PREFIXED)
  endif()
  set(_tests "")
  foreach(_suite IN LISTS ARG_SLOW ARG_CPU_LIMIT)
    veldrun_suite_filter(_patterns ${_prefixed} ${_suite})
    veldrun_add_test(${name}:${_suite} ${name} 1000 --gtest_filter=${_patterns})
    list(APPEND _tests ${name}:${_suite})
    if(_suite IN_LIST ARG_CPU_LIMIT)
      set_tests_properties(${name}:${_suite} PROPERTIES RESOURCE_LOCK veldrun_cpu_limit)
    endif()
  endforeach()
  if(ARG_SLOW OR ARG_CPU_LIMIT)
    veldrun_suite_filter(_slow ${_prefixed} ${ARG_SLOW} ${ARG_CPU_LIMIT})
    set(filter "${filter}-${_slow}")
  endif()
  veldrun_add_test(${name} ${name} ${cost} --gtest_filter=${filter})
  list(APPEND _tests ${name})
  if(ARG_OUT)
    set(${ARG_OUT} ${_tests} PARENT_SCOPE)
  endif()
endfunction()

# A plug-in library for a test program, built beside it (plug-ins load only
# from the executable's folder); it takes the object model from the program,
# which exports its symbols for it.
function(veldrun_test_plugin program plugin source)
  set_target_properties(${program} PROPERTIES ENABLE_EXPORTS ON)
  add_library(${plugin} MODULE ${source})
  set_target_properties(${plugin} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(${plugin} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(${program} ${plugin})
endfunction()

# A GoogleTest program from the given test files.
function(veldrun_test_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} veldrun_fixtures veldrun_test_main GTest::gtest Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VELDRUN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELDRUN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  veldrun_unity(${name} ${VELDRUN_TEST_UNITY_FILES})
  veldrun_test_code(${name})
  if(VELDRUN_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM veldrun_test_main)
  endif()
endfunction()

# A CTest test that runs a test program; `cost` orders the start when CTest
# has no times yet. A run whose every test was skipped reports as skipped.
function(veldrun_add_test test program cost)
  add_test(NAME ${test} COMMAND ${program} ${ARGN} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "VELDRUN_EXE=$<TARGET_FILE:veldrun>"
    SKIP_RETURN_CODE 77
    COST ${cost})
endfunction()

# In the ThreadSanitizer build, the suites that run threads form a program of
# their own, compiled from only those files of the folder that hold them (the
# rest of the folder's tests would cost most of that build's time), and a
# CTest test labelled "tsan", the only label that build runs. The program
# joins veldrun_tsan_tests, the one target that build makes. The suites
# named after SLOW (among SUITES) run as tests of their own
# (veldrun_add_suite_tests).
function(veldrun_tsan_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUITES;SLOW" ${ARGN})
  if(NOT VELDRUN_TSAN)
    return()
  endif()
  list(JOIN ARG_SUITES "|" _suites)
  file(GLOB _candidates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(_srcs "")
  foreach(_file IN LISTS _candidates)
    file(STRINGS ${_file} _hits REGEX "^TEST(_F|_P)?\\((${_suites}),")
    if(_hits)
      list(APPEND _srcs ${_file})
    endif()
  endforeach()
  if(NOT _srcs)
    message(FATAL_ERROR "${name}: no test file of ${CMAKE_CURRENT_SOURCE_DIR} holds the suites ${ARG_SUITES}")
  endif()
  veldrun_test_program(${name} ${_srcs} DEPS ${ARG_DEPS})
  # A parameterized suite runs under its instantiation's prefix.
  veldrun_suite_filter(_filter PREFIXED ${ARG_SUITES})
  veldrun_add_suite_tests(${name} 1 "${_filter}" PREFIXED SLOW ${ARG_SLOW} OUT _tests)
  set_tests_properties(${_tests} PROPERTIES LABELS tsan)
  add_dependencies(veldrun_tsan_tests ${name})
endfunction()

# Test programs and fixture writers are compiled and linked for speed of the
# build, not of the code: the product libraries they test keep their own flags.
function(veldrun_test_code target)
  target_compile_options(${target} PRIVATE ${VELDRUN_TEST_OPT})
  get_target_property(_type ${target} TYPE)
  if(VELDRUN_LLD AND _type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
  # The sanitizer build checks the test code under AddressSanitizer alone:
  # UndefinedBehaviorSanitizer stays on the product libraries, whose code the
  # tests run, and in the test programs it cost about 60 % of their compile.
  # Under g++ the test code's memory accesses are checked by calls into the
  # sanitizer rather than inline code: the same checks, 10-15 % less compile
  # time for about 5 % more time running the tests. clang compiles the inline
  # checks quicker than the calls (the largest test batch 15-19 s against
  # 18-21 s), so they stay inline there.
  if(VELDRUN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
    endif()
  endif()
  if(VELDRUN_TEST_CXX)
    # clang in a g++ build: the warnings it adds on the product's headers
    # are off here as in a clang build (CMakeLists.txt).
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "sh;${PROJECT_SOURCE_DIR}/cmake/test-compiler.sh;${VELDRUN_TEST_CXX}")
    target_compile_options(${target} PRIVATE ${VELDRUN_CLANG_PRODUCT_WARNINGS_OFF})
  endif()
  if(VELDRUN_TEST_CXX OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Off: warnings clang adds on what the tests do on purpose (assigning an
    # object to itself, an empty format held in a variable).
    target_compile_options(${target} PRIVATE -Wno-self-assign-overloaded -Wno-format-security)
  endif()
endfunction()

# Each product header compiled on its own, in a build that compiles every
# file on its own (-DVELDRUN_UNITY=OFF): a header its own source file
# includes first is checked there already, the others get a file of their
# own here. A batched build would hide a missing include or declaration.
function(veldrun_header_check name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  set(_units "")
  foreach(_folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${_folder}/*.h)
    foreach(_header IN LISTS _headers)
      string(REGEX REPLACE "\\.h$" ".cpp" _source "${PROJECT_SOURCE_DIR}/${_header}")
      if(EXISTS ${_source})
        file(STRINGS ${_source} _first REGEX "^#include" LIMIT_COUNT 1)
        if(_first STREQUAL "#include \"${_header}\"")
          continue()
        endif()
      endif()
      string(MAKE_C_IDENTIFIER ${_header} _unit)
      set(_unit ${CMAKE_CURRENT_BINARY_DIR}/${name}/${_unit}.cpp)
      file(CONFIGURE OUTPUT ${_unit} CONTENT "#include \"${_header}\"\n")
      list(APPEND _units ${_unit})
    endforeach()
  endforeach()
  if(TARGET veldrun_alone_check)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${_units})
    veldrun_syntax_only(${name})
    add_dependencies(veldrun_alone_check ${name})
  else()
    add_library(${name} OBJECT ${_units})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# The standard headers the product files include, compiled once for the
# product files' syntax checks (veldrun_alone), where clang reads of them only
# what a file uses. A product file that leaves out one of these standard
# headers is therefore not seen by the check; the project's own headers are.
function(veldrun_alone_std_headers)
  set(_unit ${PROJECT_BINARY_DIR}/veldrun_alone_std.cpp)
  file(CONFIGURE OUTPUT ${_unit} CONTENT "")
  add_library(veldrun_alone_std OBJECT EXCLUDE_FROM_ALL ${_unit})
  target_compile_options(veldrun_alone_std PRIVATE -w)
  target_precompile_headers(veldrun_alone_std PRIVATE
    <algorithm> <array> <atomic> <bit> <cctype> <cfloat> <charconv> <chrono> <cinttypes> <climits> <cmath>
    <condition_variable> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <functional>
    <initializer_list> <iterator> <limits> <map> <memory> <mutex> <new> <numeric> <random> <set> <span>
    <string> <string_view> <system_error> <thread> <type_traits> <unordered_map> <unordered_set> <utility>
    <vector>)
endfunction()

# The compile of `target` checks its files' syntax only and writes no code:
# the launcher (before the build's own, if any) leaves an empty object in
# place of each, so that a file is checked again only when it changes. The
# check looks for errors: another compiler's warnings (clang's, in `make
# test-alone`) would only be noise beside the build's own.
function(veldrun_syntax_only target)
  target_compile_options(${target} PRIVATE -fsyntax-only -w)
  set(_launcher sh ${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "${_launcher}")
endfunction()

# Each file of `target` (a product library, test program or fixture
# library) compiled on its own, for its syntax only: a batch hides a file
# that uses what only an earlier file of its folder includes. The files keep
# the target's flags and definitions, and a precompiled header (the test
# programs', or the standard headers for a library), and join the target
# veldrun_alone_check, which compiles nothing else, so that a build made for
# it alone (`make test-alone`, with clang) only checks. STD_PCH: the
# standard headers' precompiled header (veldrun_alone_std_headers) for a
# target that reuses none of its own. Called after the target is complete
# (see veldrun_test_folder). Nothing in a build without batches, whose
# files are compiled alone already.
function(veldrun_alone target)
  cmake_parse_arguments(ARG "STD_PCH" "" "" ${ARGN})
  if(NOT TARGET veldrun_alone_check)
    return()
  endif()
  get_target_property(_unity ${target} UNITY_BUILD)
  if(NOT _unity)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  # The first file of each unity batch (the batches take the sources in
  # order) sees only what it includes itself there already: checking it
  # again would compile it twice for nothing.
  get_target_property(_batch ${target} UNITY_BUILD_BATCH_SIZE)
  if(_batch GREATER 0)
    set(_later "")
    set(_at 0)
    foreach(_src IN LISTS _srcs)
      math(EXPR _place "${_at} % ${_batch}")
      if(NOT _place EQUAL 0)
        list(APPEND _later ${_src})
      endif()
      math(EXPR _at "${_at} + 1")
    endforeach()
    set(_srcs ${_later})
  endif()
  if(NOT _srcs)
    return()
  endif()
  add_library(${target}_alone OBJECT EXCLUDE_FROM_ALL ${_srcs})
  foreach(_property IN ITEMS LINK_LIBRARIES COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS)
    get_target_property(_values ${target} ${_property})
    if(_values)
      set_property(TARGET ${target}_alone APPEND PROPERTY ${_property} ${_values})
    endif()
  endforeach()
  veldrun_syntax_only(${target}_alone)
  get_target_property(_pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(_pch)
    # Compiled as the programs' files are (position-independent executable
    # code), which the precompiled header was made for.
    set_target_properties(${target}_alone PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_precompile_headers(${target}_alone REUSE_FROM ${_pch})
  elseif(ARG_STD_PCH)
    target_precompile_headers(${target}_alone REUSE_FROM veldrun_alone_std)
  endif()
  add_dependencies(veldrun_alone_check ${target}_alone)
endfunction()
