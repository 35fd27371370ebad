# One static library per source folder; a folder with no sources yet is an
# interface library so that dependents can link it all the same. Its files are
# compiled in unity batches, so their file-scope names must differ.
function(veldrun_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    veldrun_unity(${name} ${VELDRUN_LIBRARY_UNITY_BATCH})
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
# anonymous namespaces need names that are unique within the folder. CTest
# gets one test per GoogleTest suite; the suites named after SLOW start first.
function(veldrun_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;SLOW" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} veldrun_fixtures veldrun_test_main GTest::gtest Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VELDRUN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELDRUN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  veldrun_unity(${name} ${VELDRUN_TEST_UNITY_BATCH})
  veldrun_test_code(${name})
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT "\
set(VELDRUN_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(VELDRUN_TEST_NAME [==[${name}]==])
set(VELDRUN_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VELDRUN_TEST_ENV [==[VELDRUN_EXE=$<TARGET_FILE:veldrun>]==])
set(VELDRUN_SLOW_SUITES [==[${ARG_SLOW}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/VeldrunAddTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# Test programs and fixture writers are compiled for speed of the build, not of
# the code: the product libraries they test keep their own flags.
function(veldrun_test_code target)
  target_compile_options(${target} PRIVATE ${VELDRUN_TEST_OPT})
endfunction()
