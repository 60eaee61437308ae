# Run after a GoogleTest program is linked: lists its test suites and writes one CTest test per
# suite, which runs the suite's cases in one process. A process per case started Qt and the
# program's libraries a thousand times over, a third of the tests' processor time.
#
#   cmake -D PROGRAM=<program> -D OUTPUT=<file> -D WORKING_DIRECTORY=<dir>
#         -D SAMPLE_DIR=<dir> -P pdv_test_suites.cmake
foreach(var PROGRAM OUTPUT WORKING_DIRECTORY SAMPLE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pdv_test_suites.cmake needs -D ${var}=...")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${result}):\n${listing}${errors}")
endif()

# A suite's line starts at the first column and ends with a dot ("Suite." or, for a parameterised
# one, "Prefix/Suite.", each maybe followed by a comment); its cases follow, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
      "  ENVIRONMENT QT_QPA_PLATFORM=offscreen\n"
      "  ENVIRONMENT_MODIFICATION [==[PDV_SAMPLE_DIR=set:${SAMPLE_DIR}]==])\n")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} listed no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${content}")
