# Helpers shared by every folder's CMakeLists.txt.
#
# Unit tests sit beside the code as <Name>Tests.cpp and are gathered into one
# GoogleTest binary per top-level group (runtime, modules, platform, managed, app):
#   kolvi_add_tests(runtime SOURCES FooTests.cpp LIBS kolvi_runtime)

set(KOLVI_TEST_GROUPS runtime modules platform managed app)

# Run-time options of the sanitizer a preset builds with (the asan and tsan presets set
# KOLVI_SANITIZER), given to every test, end-to-end tests included. Allocation failures
# answer null as they do without the sanitizer (the engine's allocator relies on it).
set(KOLVI_SANITIZER "" CACHE STRING "Sanitizer of this build: address, thread or empty")
set(KOLVI_SANITIZER_ENVIRONMENT)
if(KOLVI_SANITIZER STREQUAL "address")
  set(KOLVI_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(KOLVI_SANITIZER STREQUAL "thread")
  set(KOLVI_SANITIZER_ENVIRONMENT
      "TSAN_OPTIONS=allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan-suppressions.txt")
endif()

function(kolvi_add_tests group)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KOLVI_BUILD_TESTS)
    return()
  endif()
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY KOLVI_TESTS_${group}_SOURCES ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KOLVI_TESTS_${group}_LIBS ${ARG_LIBS})
endfunction()

# Compile options every engine target takes.
function(kolvi_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(kolvi_enable_unity target)
  if(KOLVI_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
  endif()
endfunction()

function(kolvi_finalize_test_groups)
  if(NOT KOLVI_BUILD_TESTS)
    return()
  endif()
  foreach(group IN LISTS KOLVI_TEST_GROUPS)
    get_property(srcs GLOBAL PROPERTY KOLVI_TESTS_${group}_SOURCES)
    get_property(libs GLOBAL PROPERTY KOLVI_TESTS_${group}_LIBS)
    if(NOT srcs)
      continue()
    endif()
    list(REMOVE_DUPLICATES libs)
    set(exe ${group}_tests)
    add_executable(${exe} ${srcs})
    kolvi_target_defaults(${exe})
    target_link_libraries(${exe} PRIVATE ${libs} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
    kolvi_enable_unity(${exe})
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${exe}_TESTS)
    # The environment is set once the tests are discovered (gtest_discover_tests cannot
    # pass a list-valued property through).
    set(environment "KOLVI_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" ${KOLVI_SANITIZER_ENVIRONMENT})
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake)
    file(WRITE ${environment_file}
      "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
    # The whole binary in one process, shuffled and repeated: tests must not depend on
    # one another through process-wide state.
    add_test(NAME ${exe}.whole COMMAND ${PROJECT_SOURCE_DIR}/tests/whole/run_shuffled.sh $<TARGET_FILE:${exe}>)
    set_tests_properties(${exe}.whole PROPERTIES LABELS whole-binary TIMEOUT 900 ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# An area folder of a library: every .cpp below it (recursively) that is not a
# test goes into `target`; every *Tests.cpp goes into the test binary of `group`.
function(kolvi_add_area target group)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_srcs)
  set(test_srcs)
  foreach(src IN LISTS srcs)
    if(src MATCHES "Tests\\.cpp$")
      list(APPEND test_srcs ${src})
    else()
      list(APPEND lib_srcs ${src})
    endif()
  endforeach()
  if(lib_srcs)
    target_sources(${target} PRIVATE ${lib_srcs})
  endif()
  if(test_srcs)
    kolvi_add_tests(${group} SOURCES ${test_srcs} LIBS ${target})
  endif()
endfunction()
