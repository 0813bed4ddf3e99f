# With TVX_UNITY, a target's files are compiled eight to a batch. A file's own helpers then share
# one translation unit with its neighbours, so names in unnamed namespaces must differ between
# the files of a folder.
function(tvx_batch_sources target)
  if(TVX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# A target of src/ fails on any warning when TVX_WERROR is on. A warning from a library's header
# (Boost, Eigen) is silenced where it is included or called, with the reason beside it.
function(tvx_strict_warnings target)
  if(TVX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One static library per folder of src/: every .cpp of the folder belongs to it,
# so adding a module means adding its files, nothing else.
#   tvx_add_layer(core DEPS ... PCH header...)
function(tvx_add_layer name)
  cmake_parse_arguments(L "" "" "DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tvx_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
    if(L_PCH)
      target_precompile_headers(${target} PRIVATE ${L_PCH})
    endif()
    tvx_batch_sources(${target})
    tvx_strict_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
endfunction()

# A test program finds the checkout's fixtures through TVX_SOURCE_DIR and TVX_TEST_DATA_DIR, which
# name functions of one small generated file: the checkout's path stays off the compile lines of
# the other files, so the compiler cache serves them alike in every checkout.
function(tvx_use_test_paths target)
  set(paths ${CMAKE_BINARY_DIR}/test_paths.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/tests/test_paths.cpp.in ${paths} @ONLY)
  target_sources(${target} PRIVATE ${paths})
  # Batched with others, the path would make every file of its batch differ between checkouts.
  set_source_files_properties(${paths} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/test_paths.h")
endfunction()

# Every test has a time-out, so a test that hangs fails alone and the run goes on. It only catches
# hangs: a test takes seconds, a few minutes under the sanitizers on a loaded two-core machine.
set(TVX_TEST_TIMEOUT 600 CACHE STRING "seconds a test may run before ctest ends it as hung")

# One test program per folder of tests/, linked against its layer.
#   tvx_add_layer_tests(core LIBS tvx_core [LABELS gui] [SOURCES extra.cpp ...] [TIMEOUT seconds])
function(tvx_add_layer_tests name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS;PCH;SOURCES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${TVX_TEST_TIMEOUT})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${name})
  # Every test program carries the leak-checker suppressions for the font and graphics libraries'
  # process-wide caches (any layer's tests may render a figure).
  add_executable(${target} ${srcs} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.cpp)
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The test programs themselves are compiled for build time: without debug information and at -O1
  # they take half as long, and the code they test keeps the build's own flags (results are the same:
  # ISO C++ mode contracts no floating-point operations at any level). Sanitizer builds keep line
  # tables, so their reports name the test's lines, and skip optimising the tests' own code.
  if(TVX_SANITIZE OR TVX_TSAN OR TVX_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -g1)
  else()
    target_compile_options(${target} PRIVATE -O1 -g0)
  endif()
  tvx_use_test_paths(${target})
  tvx_batch_sources(${target})
  if(T_PCH)
    target_precompile_headers(${target} PRIVATE ${T_PCH})
  endif()
  include(GoogleTest)
  set(props ENVIRONMENT "TVX_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
