# Small helpers so every folder declares its library and tests the same way, and the build
# settings that keep a whole build fast and small on a small machine.

# Debug information: "lines" (-g1: functions and source lines, what the sanitizers' reports, the
# profilers and a backtrace need) or "full" (-g: also variables and types, for stepping through
# in a debugger). About a hundred test programs each link the static libraries; with full debug
# information every one of them copies it, which made a third of a cold build's time and most of its
# disk. Set PDV_DEBUG_INFO=full in a build folder of its own to debug.
set(PDV_DEBUG_INFO "lines" CACHE STRING "Debug information of RelWithDebInfo builds: lines or full")
set_property(CACHE PDV_DEBUG_INFO PROPERTY STRINGS lines full)
if(PDV_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
elseif(NOT PDV_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "PDV_DEBUG_INFO is \"${PDV_DEBUG_INFO}\": use lines or full")
endif()

# lld, when installed, links the test programs several times faster than GNU ld.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PDV_HAVE_LLD)
if(PDV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# pdv_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; the folder's parent (src/) is the include root.
function(pdv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# The test programs' own code is optimised at -O1: the libraries they test keep the build's -O2,
# and a test's body (hundreds of expanded assertions) compiles a fifth to a quarter faster.
function(pdv_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# pdv_gtest(<name> SOURCES ... DEPS ...)
# A GoogleTest program registered with CTest; tests run headless and in their own temp folders.
function(pdv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  pdv_test_optimisation(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "PDV_SAMPLE_DIR=set:${PROJECT_SOURCE_DIR}/data/sample"
    DISCOVERY_TIMEOUT 60)
endfunction()

# pdv_qtest(<name> SOURCES ... DEPS ...)
# A Qt Test program for windows, run under the offscreen platform.
function(pdv_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Test)
  pdv_test_optimisation(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PDV_SAMPLE_DIR=${PROJECT_SOURCE_DIR}/data/sample")
endfunction()

# pdv_use_headers(<target> <imported library>...)
# Compiles <target> against the headers of libraries it opens on first use (platform/loader):
# their include folders, definitions and options, without linking them.
function(pdv_use_headers target)
  foreach(lib ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
