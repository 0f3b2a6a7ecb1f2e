# Tests, their helper programs and the benchmarks (-DCTB2IMP_TESTS=OFF leaves them out, and
# with them GoogleTest and Google Benchmark).
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# Tests: every tests/**/*.cpp but the helper programs under tests/helpers, which become
# executables of their own (tests find them next to the test binary), and the fault handler of
# tests/faults, linked only into the test builds of the programs.
enable_testing()
include(GoogleTest)
file(GLOB_RECURSE TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER TEST_SOURCES EXCLUDE REGEX "/tests/(helpers|faults)/")
add_executable(ctb2imp_tests ${TEST_SOURCES})
target_link_libraries(ctb2imp_tests PRIVATE ctb2imp_kit_lib GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(ctb2imp_tests PRIVATE CTB_BIN_DIR="${CMAKE_BINARY_DIR}")
gtest_discover_tests(ctb2imp_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
add_dependencies(ctb2imp_tests ctb2imp ctb2imp-kit ctb2imp-admin)

file(GLOB TEST_HELPERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/helpers/*_main.cpp)
foreach(src IN LISTS TEST_HELPERS)
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_main$" "" name ${name})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ctb2imp_kit_lib)
  add_dependencies(ctb2imp_tests ${name})
endforeach()

# The programs with the fault points armed from the environment (CTB2IMP_KILL_AFTER_WRITES,
# CTB2IMP_UNDO_FAULT), for the tests of a killed run or undo; the released programs have none.
add_library(ctb2imp_faults OBJECT ${CMAKE_SOURCE_DIR}/tests/faults/FaultsFromEnvironment.cpp)
target_link_libraries(ctb2imp_faults PRIVATE ctb2imp_lib)
add_executable(ctb2imp-faulty startup/ctb2imp_main.cpp $<TARGET_OBJECTS:ctb2imp_faults>)
target_link_libraries(ctb2imp-faulty PRIVATE ctb2imp_lib)
add_executable(ctb2imp-admin-faulty startup/ctb2imp_admin_main.cpp $<TARGET_OBJECTS:ctb2imp_faults>)
target_link_libraries(ctb2imp-admin-faulty PRIVATE ctb2imp_lib)
add_dependencies(ctb2imp_tests ctb2imp-faulty ctb2imp-admin-faulty)

# Benchmarks: one executable per bench/*_bench.cpp.
if(benchmark_FOUND)
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(src IN LISTS BENCH_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ctb2imp_kit_lib benchmark::benchmark)
  endforeach()
endif()
