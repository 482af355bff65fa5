# Helpers shared by every folder's CMakeLists.txt.
#
# Unit tests sit beside the code as <Name>Tests.cpp and are gathered into one
# GoogleTest binary per top-level group (runtime, modules, platform, managed, app):
#   kolvi_add_tests(runtime SOURCES FooTests.cpp LIBS kolvi_runtime)

set(KOLVI_TEST_GROUPS runtime modules platform managed app)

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
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KOLVI_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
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
