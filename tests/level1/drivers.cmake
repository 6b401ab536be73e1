# End-to-end tests of pimslice and kvelslice (the blockwrap tests share the
# support code and the read-failure shim).
add_library(drivers_fail_read_shim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/drivers_fail_read_shim.cpp)
target_link_libraries(drivers_fail_read_shim PRIVATE ${CMAKE_DL_LIBS})

if(TARGET pimslice AND TARGET kvelslice AND TARGET orv_sample)
  add_executable(drivers_slice_test
    ${CMAKE_CURRENT_SOURCE_DIR}/drivers_slice_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/drivers_support.cpp)
  target_link_libraries(drivers_slice_test PRIVATE orv HDF4::HDF4 GTest::gtest_main)
  target_compile_definitions(drivers_slice_test PRIVATE
    ORV_PIMSLICE="$<TARGET_FILE:pimslice>"
    ORV_KVELSLICE="$<TARGET_FILE:kvelslice>"
    ORV_SAMPLE="$<TARGET_FILE:orv_sample>"
    ORV_FAIL_READ_SHIM="$<TARGET_FILE:drivers_fail_read_shim>")
  add_dependencies(drivers_slice_test pimslice kvelslice orv_sample drivers_fail_read_shim)
  gtest_discover_tests(drivers_slice_test PROPERTIES TIMEOUT 600)
endif()

# Blocks whose time is 0, against an ancillary file made by the test.
if(TARGET pimslice AND TARGET kvelslice AND TARGET orv_sample)
  add_executable(drivers_time_zero_test
    ${CMAKE_CURRENT_SOURCE_DIR}/drivers_time_zero_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/drivers_support.cpp)
  target_include_directories(drivers_time_zero_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/ancillary) # anc_fixture.hpp
  target_link_libraries(drivers_time_zero_test PRIVATE orv HDF4::HDF4 GTest::gtest_main)
  target_compile_definitions(drivers_time_zero_test PRIVATE
    ORV_PIMSLICE="$<TARGET_FILE:pimslice>"
    ORV_KVELSLICE="$<TARGET_FILE:kvelslice>"
    ORV_SAMPLE="$<TARGET_FILE:orv_sample>"
    ORV_FAIL_READ_SHIM="$<TARGET_FILE:drivers_fail_read_shim>")
  add_dependencies(drivers_time_zero_test pimslice kvelslice orv_sample drivers_fail_read_shim)
  gtest_discover_tests(drivers_time_zero_test PROPERTIES TIMEOUT 600)
endif()
