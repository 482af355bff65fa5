# Helpers shared by every folder's CMakeLists.txt.
#
# Unit tests sit beside the code as <Name>Tests.cpp and are gathered into one
# GoogleTest binary per top-level group (core, runtime, modules, platform, managed, app, ui):
#   kolvi_add_tests(runtime SOURCES FooTests.cpp LIBS kolvi_runtime)
# The core group is the Core areas' (Runtime/CMakeLists.txt): it links kolvi_core alone.
# The ui group is the widget library's: it runs over the engine's real managed modules,
# without the runtime tests' stand-ins for some of their classes.

set(KOLVI_TEST_GROUPS core runtime modules platform managed app ui)

# Run-time options of the sanitizer a preset builds with (the asan and tsan presets set
# KOLVI_SANITIZER), given to every test, end-to-end tests included. Allocation failures
# answer null as they do without the sanitizer (the engine's allocator relies on it).
# The leak checker leaves dynamic thread-local blocks unscanned: the graphics driver, loaded
# and unloaded at run time, leaves stale entries in a thread's table of them, and the checker
# crashed reading one at exit in about half the player's runs (our own thread-local data is
# static, so nothing of ours goes unscanned).
set(KOLVI_SANITIZER "" CACHE STRING "Sanitizer of this build: address, thread or empty")
set(KOLVI_SANITIZER_ENVIRONMENT)
if(KOLVI_SANITIZER STREQUAL "address")
  # Programs are linked at a fixed address: the checks' data holds about 1.4 million
  # pointers per program that links the engine, and as a position-independent program each
  # was a dynamic relocation, a third of the program's size.
  add_link_options(-no-pie)
  set(KOLVI_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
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

# Compile options every engine target takes, and its unity batches (KOLVI_UNITY).
function(kolvi_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  # The ci preset's build is warning-free, and stays so: a new warning is a failed build, not
  # one more line among thousands.
  if(KOLVI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  kolvi_enable_unity(${target})
  kolvi_add_clang_check(${target})
endfunction()

# <target>_clang_standalone: the target's sources compiled with clang, the fuzz preset's
# compiler, for syntax only (cmake/syntax-only-compile --clang), each on its own; built only
# when asked for (scripts/check-standalone runs them beside the plain stage's tests, newest
# first). Made in the target's own folder, so that the libraries it links are found. Not for
# test binaries, which the fuzz preset does not build, nor for what the fuzz folder makes (it
# checks its harnesses itself), nor for builds with clang.
function(kolvi_add_clang_check target)
  if(KOLVI_BUILD_FUZZ OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR target MATCHES "_tests$|^fuzz_")
    return()
  endif()
  set(check ${target}_clang_standalone)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL "$<FILTER:$<TARGET_PROPERTY:${target},SOURCES>,INCLUDE,\\.cpp$>")
  target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  # Only the plain build's compiler is held to no warnings; the syntax check with the other
  # compiler looks for what fails to compile.
  target_compile_options(${check} PRIVATE "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,EXCLUDE,^-Werror$>")
  target_link_libraries(${check} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER
                                            "${PROJECT_SOURCE_DIR}/cmake/syntax-only-compile;--clang")
  set_property(GLOBAL APPEND PROPERTY KOLVI_CLANG_CHECKS ${check})
endfunction()

# Batches of KOLVI_UNITY_BATCH_SIZE sources (24): most of a small source's compile is spent on
# the engine headers it includes, which a batch reads once (the managed API's 123 binding
# sources took 58 s one by one and 22 s in batches), and on the copies of their inline and
# template code each batch makes for itself. The ci and sanitizer presets take 48: every batch
# of the sanitizer build took 931 CPU-s at 48 against 980 at 24 (the test programs' alone 287-306
# against 321-325), the ci build 617 against 627; and with both stages batching alike, a clash of
# private names shows in the first stage rather than only in the second. A file's private names
# must not clash with those of any file that may share its batch.
function(kolvi_enable_unity target)
  if(KOLVI_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KOLVI_UNITY_BATCH_SIZE})
  endif()
endfunction()

function(kolvi_finalize_test_groups)
  if(NOT KOLVI_BUILD_TESTS)
    return()
  endif()
  # The tests' KOLVI_TEST_TMP: several write there without making it first, and a whole
  # binary run before any test that makes it (a sanitizer stage runs no single tests) failed
  # every loopback session for want of the folder.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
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
    # A test program spends its time in the engine's libraries, and its gtest-heavy sources
    # cost the most to compile (under the sanitizers about three times as much optimised as
    # not): the CI builds compile them unoptimised, the libraries stay optimised.
    if(CMAKE_BUILD_TYPE STREQUAL "CI")
      target_compile_options(${exe} PRIVATE -O0)
    endif()
    # Under the address sanitizer the test programs' own code keeps its address checks but not
    # the undefined-behaviour checks nor the checks of use after a scope: the code under test,
    # the libraries, keeps them all. A runtime test batch took 29.6 s of a core with them,
    # 18.8 s without the former and 26.9 s without the latter; their hundreds of assertions
    # a test each make short-lived temporaries that those checks instrument one by one. The
    # preset compiles the libraries at -Og, not -O1: under both sanitizers most of a library
    # batch's compile is spent optimising the instrumented code (82% of an analytics batch's),
    # and -Og took a third off (analytics 27 -> 18 s of a core, managed input 56 -> 36 s, a
    # runtime batch 59 -> 38 s). It leaves out the dynamic-type check everywhere: a member
    # call on an object of the wrong dynamic type is mostly a call through a freed or
    # overwritten one, which the address checks catch.
    if(KOLVI_SANITIZER STREQUAL "address")
      target_compile_options(${exe} PRIVATE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${exe}_TESTS)
    # The environment is set once the tests are discovered (gtest_discover_tests cannot
    # pass a list-valued property through).
    # The tests that make a GL ES context compile the same shaders in the rasteriser again in
    # every context (two thirds of their processor time): they share the build's compiled-shader
    # cache with the end-to-end cases and benchmarks (tests/e2e/player_test_lib.sh).
    set(environment "KOLVI_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" "MESA_SHADER_CACHE_DISABLE=false"
                    "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/tests/e2e/mesa-shader-cache" ${KOLVI_SANITIZER_ENVIRONMENT})
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake)
    file(WRITE ${environment_file}
      "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
    # The whole binary in one process, shuffled and repeated: tests must not depend on
    # one another through process-wide state.
    # Under either sanitizer the soak tests' short forms (tests/support/SoakLength.h): the plain
    # stage has run their whole length, and their kills and long loops took most of the test
    # binaries' time there (under the thread sanitizer the 2-D physics piles alone took 223 of
    # the modules binary's 335 s a pass, and its two passes ran past the limit on a loaded
    # machine). Under the address sanitizer also one shuffled pass (tests/whole/run_shuffled.sh
    # says why); the thread sanitizer keeps its two.
    set(whole_environment ${environment})
    if(KOLVI_SANITIZER STREQUAL "address")
      list(APPEND whole_environment "KOLVI_SHUFFLE_REPEAT=1" "KOLVI_SHORT_SOAKS=1")
    elseif(KOLVI_SANITIZER STREQUAL "thread")
      list(APPEND whole_environment "KOLVI_SHORT_SOAKS=1")
    endif()
    # Under the thread sanitizer the runtime and modules binaries run as two processes of half
    # their tests each (gtest's own sharding, each half shuffled and repeated in its process):
    # with the short soaks they still took 667 and 660 s of their 900 s whole, at load 65
    # beside three other sanitized tests.
    set(shards 1)
    if(KOLVI_SANITIZER STREQUAL "thread" AND group MATCHES "^(runtime|modules)$")
      set(shards 2)
    endif()
    foreach(shard RANGE 1 ${shards})
      set(name ${exe}.whole)
      set(shard_environment ${whole_environment})
      if(shards GREATER 1)
        set(name ${exe}.whole.${shard})
        math(EXPR index "${shard} - 1")
        list(APPEND shard_environment "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
      endif()
      add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/whole/run_shuffled.sh $<TARGET_FILE:${exe}>)
      # Its limit as its cost, as the end-to-end cases and benchmarks have: a clean clone has no
      # timings of earlier runs, and a test without a cost starts after every one with a cost.
      set_tests_properties(${name} PROPERTIES LABELS whole-binary TIMEOUT 900 COST 900 ENVIRONMENT
                                              "${shard_environment}")
    endforeach()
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

# The target kolvi_all_but_replays: everything the build makes but the fuzz replay
# programs, for a stage that runs no replays (scripts/test's sanitizer stages run the test
# binaries, the end-to-end tests and the benchmarks; the plain stage replays the corpora).
# Each replay links the whole engine, under a sanitizer several times the plain size.
function(kolvi_add_all_but_replays)
  get_property(replays GLOBAL PROPERTY KOLVI_FUZZ_REPLAYS)
  add_custom_target(kolvi_all_but_replays)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(folder_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS folder_targets)
      get_target_property(type ${target} TYPE)
      get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
      if(target STREQUAL "kolvi_all_but_replays" OR target IN_LIST replays OR type STREQUAL "INTERFACE_LIBRARY"
         OR excluded)
        continue()
      endif()
      add_dependencies(kolvi_all_but_replays ${target})
    endforeach()
  endwhile()
endfunction()

# Every source of a unity-batched target and every header of the project, each compiled on
# its own for syntax only: a unity batch hides a missing include (an earlier file of the
# batch brought it), which shows once the batches are cut differently. A header takes the flags
# of the first target (libraries before programs) with a source in its folder, or else in
# the nearest folder above it. The checks are the OBJECT libraries <target>_standalone,
# gathered by the target kolvi_standalone_checks (with the clang checks,
# kolvi_add_clang_check); their objects are empty stamps (cmake/syntax-only-compile).
function(kolvi_add_standalone_checks)
  set(targets)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(folder_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${folder_targets})
  endwhile()
  get_property(clang_checks GLOBAL PROPERTY KOLVI_CLANG_CHECKS)
  set(libraries)
  set(programs)
  foreach(target IN LISTS targets)
    if(target IN_LIST clang_checks)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      list(APPEND libraries ${target})
    elseif(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()

  # Sources of unity batches, and the first owner of each source folder.
  set(owned_folders)
  set(owners)
  foreach(target IN LISTS libraries programs)
    get_target_property(sources ${target} SOURCES)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(check_sources_${target})
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} ours)
      if(NOT ours OR NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(GET source PARENT_PATH source_folder)
      if(NOT source_folder IN_LIST owned_folders)
        list(APPEND owned_folders ${source_folder})
        list(APPEND owners ${target})
      endif()
      get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(unity AND NOT skip)
        list(APPEND check_sources_${target} ${source})
      endif()
    endforeach()
  endforeach()

  # Each header goes to the owner of its folder or of the nearest folder above it that
  # holds (or leads to) sources.
  # The source folders are globbed one by one: the build folders below the project hold
  # thousands of files (and tests write there), which each build would list again.
  file(GLOB top_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  set(headers)
  foreach(top IN LISTS top_folders)
    if(top MATCHES "^(build|content|\\..*)$" OR NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${top})
      continue()
    endif()
    file(GLOB_RECURSE folder_headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/${top}/*.h)
    list(APPEND headers ${folder_headers})
  endforeach()
  foreach(header IN LISTS headers)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET header PARENT_PATH folder)
    set(owner)
    while(NOT owner AND NOT folder STREQUAL PROJECT_SOURCE_DIR)
      list(FIND owned_folders ${folder} index)
      if(index GREATER_EQUAL 0)
        list(GET owners ${index} owner)
        break()
      endif()
      set(index 0)
      foreach(owned IN LISTS owned_folders)
        cmake_path(IS_PREFIX folder ${owned} below)
        if(below)
          list(GET owners ${index} owner)
          break()
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
    if(NOT owner)
      continue()
    endif()
    set(unit ${CMAKE_BINARY_DIR}/standalone/${relative}.cpp)
    file(GENERATE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
    list(APPEND check_sources_${owner} ${unit})
  endforeach()

  add_custom_target(kolvi_standalone_checks)
  foreach(check IN LISTS clang_checks)
    add_dependencies(kolvi_standalone_checks ${check})
  endforeach()
  foreach(target IN LISTS libraries programs)
    if(NOT check_sources_${target})
      continue()
    endif()
    set(check ${target}_standalone)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${check_sources_${target}})
    # The target's flags with those its libraries hand on.
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    set_target_properties(${check} PROPERTIES UNITY_BUILD OFF
                          CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax-only-compile)
    add_dependencies(kolvi_standalone_checks ${check})
  endforeach()
endfunction()
