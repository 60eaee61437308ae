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
# (-O0 compiles a unit two fifths faster again, but the tests' own code then runs a sixth to a
# third slower, and most of that code is run a thousand times over.)
function(pdv_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# The tests of one folder (and of its subfolders) are built into one program when the folder
# declares it with pdv_test_program(): one link, one test discovery and one main for the folder in
# place of one per source. Its sources are compiled in batches, each batch one unit that includes
# several test files, so gtest, Qt and our headers are parsed once per batch. A batch includes its
# files by their path under tests/, which keeps the unit the same in every clone of the tree (ccache
# hits it from another folder). Test files compiled together share a unit: helpers in their
# anonymous namespaces need names of their own.
set(PDV_TEST_BATCH 13 CACHE STRING "Test files compiled together in one unit of a folder's test program")

# pdv_test_program(<name>)
# Declares the test program of the current folder and of the folders it adds; pdv_gtest() calls
# there add their sources and dependencies to it. Compile definitions the sources need are set on
# <name>.
function(pdv_test_program name)
  add_executable(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  pdv_test_optimisation(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # A batch is one unit: a fixture in one file's anonymous namespace is not a header's type shared
  # between units, which is what GCC's warning on it is for. The fiscal note has a member named
  # emit, which Qt's keyword would hide in every file after the first one that includes Qt, so the
  # keyword is off in the whole program (Q_EMIT stays).
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  target_compile_definitions(${name} PRIVATE QT_NO_EMIT=)
  _pdv_discover_tests(${name})
  set(PDV_TEST_PROGRAM ${name} PARENT_SCOPE)
  # A deferred call's arguments are read when it runs: the program's name is written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _pdv_test_program_batches [[${name}]])")
endfunction()

# Writes the batches of a folder's test program once the folder and its subfolders are read.
function(_pdv_test_program_batches name)
  get_target_property(sources ${name} PDV_TEST_SOURCES)
  if(NOT sources)
    message(FATAL_ERROR "The test program ${name} has no sources: give it pdv_gtest() calls")
  endif()
  list(LENGTH sources count)
  set(batch 0)
  set(content "")
  set(in_batch 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR count "${count} - 1")
    if(in_batch EQUAL PDV_TEST_BATCH OR count EQUAL 0)
      # Written only when it changed, so a new configuration rebuilds nothing by itself.
      file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp CONTENT "${content}")
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
endfunction()

# Each test suite of a GoogleTest program is one CTest test (cmake/pdv_test_suites.cmake, run when
# the program is linked): `ctest -R <Suite>` runs a suite, and the program itself, with
# --gtest_filter, runs one case.
function(_pdv_discover_tests name)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D OUTPUT=${suites}
            -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -D SAMPLE_DIR=${PROJECT_SOURCE_DIR}/data/sample
            -P ${PROJECT_SOURCE_DIR}/cmake/pdv_test_suites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  # Until the program is built, CTest shows one test that says so.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(CONFIGURE OUTPUT ${include} CONTENT "if(EXISTS [==[${suites}]==])
  include([==[${suites}]==])
else()
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# pdv_gtest(<name> SOURCES ... DEPS ...)
# A GoogleTest program registered with CTest; tests run headless and in their own temp folders. In
# a folder with a test program (pdv_test_program) the sources and dependencies join that program,
# and <name> only labels the call (the tests keep their own names in CTest).
function(pdv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(PDV_TEST_PROGRAM)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(source ${source} ABSOLUTE)
      set_property(TARGET ${PDV_TEST_PROGRAM} APPEND PROPERTY PDV_TEST_SOURCES ${source})
    endforeach()
    target_link_libraries(${PDV_TEST_PROGRAM} PRIVATE ${ARG_DEPS})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  pdv_test_optimisation(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  _pdv_discover_tests(${name})
endfunction()

# pdv_qtest(<name> SOURCES ... DEPS ...)
# A Qt Test program for windows, run under the offscreen platform.
function(pdv_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Each source declares its test class and includes its own "<source>.moc".
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(base ${source} NAME_WE)
    get_filename_component(source ${source} ABSOLUTE)
    _pdv_moc(${source} ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc/${base}.moc)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc/${base}.moc)
  endforeach()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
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

# moc reads the file it is given and, through -I, our own headers, for the macros they define; never
# Qt's. Its output for our classes is the same without them, and with them each run parsed about a
# thousand of Qt's headers: a second of work for every file, in every new build folder.
function(_pdv_moc input output)
  set(flags --no-notes -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests ${ARGN})
  add_custom_command(OUTPUT ${output}
    COMMAND Qt6::moc ${flags} ${input} -o ${output} --output-dep-file --dep-file-path ${output}.d
            --dep-file-rule-name ${output}
    DEPENDS ${input} Qt6::moc
    DEPFILE ${output}.d
    COMMENT "moc ${input}"
    VERBATIM)
endfunction()

# pdv_moc_headers(<target>)
# Runs moc on the headers of <target>: each source's header of the same name and each header listed
# as a source, as AUTOMOC would, and compiles the output in one unit of the target. A header
# without Q_OBJECT gives an empty output, so one that gains a Q_OBJECT later is picked up by the
# next build without configuring again. Call it once every source of the target is listed.
function(pdv_moc_headers target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(headers "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(source MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
      if(EXISTS "${header}")
        list(APPEND headers "${header}")
      endif()
    elseif(source MATCHES "\\.h$")
      list(APPEND headers "${source}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(outputs "")
  set(content "")
  foreach(header IN LISTS headers)
    # The output includes the header by its path under src/, the same in every clone of the tree,
    # so the unit's compile is a cache hit from another folder.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
    string(REGEX REPLACE "([^/]+)\\.h$" "moc_\\1.cpp" output "${relative}")
    _pdv_moc(${header} ${dir}/${output} -f${relative})
    list(APPEND outputs ${dir}/${output})
    string(APPEND content "#include \"${output}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/${target}_mocs.cpp CONTENT "${content}")
  set_source_files_properties(${dir}/${target}_mocs.cpp PROPERTIES OBJECT_DEPENDS "${outputs}")
  target_sources(${target} PRIVATE ${dir}/${target}_mocs.cpp)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# pdv_test_paths(<target> <name> <path> [<name> <path>]...)
# Gives <target> the paths pdv::test::caminho::<name> (tests/support/caminhos.h), each in a small
# unit of its own. Paths may be generator expressions ($<TARGET_FILE:...>). They stay off the
# command line of the program's other units, which are then the same in every clone of the tree
# and hit the compiler cache from another folder.
function(pdv_test_paths target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_caminho_${name}.cpp)
    file(GENERATE OUTPUT ${unit} CONTENT "#include \"support/caminhos.h\"

const char* const pdv::test::caminho::${name} = R\"__(${path})__\";
")
    target_sources(${target} PRIVATE ${unit})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endwhile()
endfunction()
