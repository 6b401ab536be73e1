# Tests of the daily subset file store, its path rule and file helpers.
add_executable(store_tests
  ${CMAKE_CURRENT_LIST_DIR}/store_filing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_helpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_appends_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_rerun_test.cpp
)
target_link_libraries(store_tests PRIVATE orv_store GTest::gtest_main)
gtest_discover_tests(store_tests)

# Supplies its own fsync and rename, so it is a program of its own.
add_executable(store_durability_tests ${CMAKE_CURRENT_LIST_DIR}/store_durability_test.cpp)
target_link_libraries(store_durability_tests PRIVATE orv_store GTest::gtest_main)
gtest_discover_tests(store_durability_tests)

# Random cases filed through the store and through a plain model of it,
# every file compared byte for byte.
add_executable(store_differential_tests ${CMAKE_CURRENT_LIST_DIR}/store_differential_test.cpp)
target_link_libraries(store_differential_tests PRIVATE orv_store GTest::gtest_main)
gtest_discover_tests(store_differential_tests)

# Supplies its own pread, stat and fstat, so it is a program of its own.
add_executable(store_reads_tests ${CMAKE_CURRENT_LIST_DIR}/store_reads_test.cpp)
target_link_libraries(store_reads_tests PRIVATE orv_store GTest::gtest_main)
gtest_discover_tests(store_reads_tests)

# Supplies its own open, so it is a program of its own.
add_executable(store_opens_tests ${CMAKE_CURRENT_LIST_DIR}/store_opens_test.cpp)
target_link_libraries(store_opens_tests PRIVATE orv_store GTest::gtest_main)
gtest_discover_tests(store_opens_tests)
