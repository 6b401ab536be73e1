# Tests of the Pim and Kvel subset builders, with a stand-in for the clock
# conversion so that each test chooses the clock's time.
add_executable(level1_builders_tests
  ${CMAKE_CURRENT_LIST_DIR}/builders_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../level0/epoch_stub.cpp
)
target_link_libraries(level1_builders_tests PRIVATE orv_builders GTest::gtest_main)
gtest_discover_tests(level1_builders_tests)

# A plain C program linked with the C compiler against the two builder
# objects, the rest taken from liborv.a.
add_executable(level1_builders_c_link
  ${CMAKE_CURRENT_LIST_DIR}/builders_c_link.c
  $<TARGET_OBJECTS:obj_BuildL1PimSubset>
  $<TARGET_OBJECTS:obj_BuildL1KvelSubset>
)
target_link_libraries(level1_builders_c_link PRIVATE orv)
set_target_properties(level1_builders_c_link PROPERTIES LINKER_LANGUAGE C)
add_test(NAME level1_builders_c_link COMMAND level1_builders_c_link)

# The builders stamp subsets through time tagging.
orv_test_link_time_tagging(level1_builders_tests level1_builders_c_link)
