# End-to-end tests of pimslice and kvelslice (the blockwrap tests share the
# support code and the read-failure shim).
add_library(drivers_fail_read_shim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/drivers_fail_read_shim.cpp)
target_link_libraries(drivers_fail_read_shim PRIVATE ${CMAKE_DL_LIBS})

# drivers_slice_test: the programs on sample files; drivers_time_zero_test:
# blocks whose time is 0, against an ancillary file made by the test.
if(TARGET pimslice AND TARGET kvelslice AND TARGET orv_sample)
  foreach(test drivers_slice_test drivers_time_zero_test)
    add_executable(${test}
      ${CMAKE_CURRENT_SOURCE_DIR}/${test}.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/drivers_support.cpp)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/ancillary) # anc_fixture.hpp
    target_link_libraries(${test} PRIVATE orv HDF4::HDF4 GTest::gtest_main)
    target_compile_definitions(${test} PRIVATE
      ORV_PIMSLICE="$<TARGET_FILE:pimslice>"
      ORV_KVELSLICE="$<TARGET_FILE:kvelslice>"
      ORV_SAMPLE="$<TARGET_FILE:orv_sample>"
      ORV_FAIL_READ_SHIM="$<TARGET_FILE:drivers_fail_read_shim>")
    add_dependencies(${test} pimslice kvelslice orv_sample drivers_fail_read_shim)
    gtest_discover_tests(${test} PROPERTIES TIMEOUT 600)
  endforeach()
endif()
