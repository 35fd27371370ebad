# Run by CTest before the tests: registers one test per GoogleTest suite of a
# test program, so that a process runs many tests. Starting a sanitizer-built program costs more than most of
# its tests do.
#
# Set by the including file: VELDRUN_TEST_PROGRAM, VELDRUN_TEST_NAME,
# VELDRUN_TEST_DIR, VELDRUN_TEST_ENV, VELDRUN_SLOW_SUITES.

if(NOT EXISTS "${VELDRUN_TEST_PROGRAM}")
  # Not built: a test that fails and says so.
  add_test("${VELDRUN_TEST_NAME}_NOT_BUILT" "${VELDRUN_TEST_PROGRAM}")
  return()
endif()

execute_process(
  COMMAND "${VELDRUN_TEST_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${VELDRUN_TEST_DIR}"
  OUTPUT_VARIABLE _listing
  RESULT_VARIABLE _result
  TIMEOUT 120)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${VELDRUN_TEST_PROGRAM} could not list its tests (${_result}):\n${_listing}")
endif()

function(_veldrun_add name filter cost)
  add_test("${name}" "${VELDRUN_TEST_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${VELDRUN_TEST_DIR}"
    ENVIRONMENT "${VELDRUN_TEST_ENV}"
    SKIP_RETURN_CODE 77
    COST ${cost})
endfunction()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  # "Suite." or "Suite.  # TypeParam = ..." opens a suite; its tests follow
  # indented. Slow suites start first, so that two cores end together.
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    # CTest reads this file under old policies: no IN_LIST.
    list(FIND VELDRUN_SLOW_SUITES "${CMAKE_MATCH_1}" _slow)
    set(_cost 0)
    if(NOT _slow EQUAL -1)
      set(_cost 1000)
    endif()
    _veldrun_add("${VELDRUN_TEST_NAME}:${CMAKE_MATCH_1}" "${CMAKE_MATCH_1}.*" ${_cost})
  endif()
endforeach()
