# Run by CTest before the tests: registers one test per GoogleTest suite of a
# test program (and one per test of the suites named slow), so that a process
# runs many tests. Starting a sanitizer-built program costs more than most of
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

# Slow suites run test by test and start first, so that two cores end together.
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
set(_suite "")
foreach(_line IN LISTS _lines)
  # "Suite." or "Suite.  # TypeParam = ..." opens a suite; "  Test" (maybe
  # followed by "  # GetParam() = ...") is one of its tests.
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    # CTest reads this file under old policies: no IN_LIST.
    list(FIND VELDRUN_SLOW_SUITES "${_suite}" _slow)
    if(_slow EQUAL -1)
      _veldrun_add("${VELDRUN_TEST_NAME}:${_suite}" "${_suite}.*" 0)
    endif()
  elseif(_line MATCHES "^  ([^ #][^ ]*)" AND NOT _slow EQUAL -1)
    _veldrun_add("${VELDRUN_TEST_NAME}:${_suite}.${CMAKE_MATCH_1}" "${_suite}.${CMAKE_MATCH_1}" 1000)
  endif()
endforeach()
