# Pim and Kvel subset builders: each is delivered alone as a linkable object
# (lib/orv/<Name>.o), and both objects make the library orv_builders.
#
# The builders stamp subsets through the clock conversion of the ancillary
# library, so the objects are installed only with it; without HDF4 they are
# still built, for the tests, which supply the conversion themselves.
if(ORV_HDF4)
  set(orv_builder_install "")
else()
  set(orv_builder_install NOT_INSTALLED)
endif()
orv_linkable_object(BuildL1PimSubset SOURCE ${CMAKE_CURRENT_LIST_DIR}/BuildL1PimSubset.cpp
                    ${orv_builder_install})
orv_linkable_object(BuildL1KvelSubset SOURCE ${CMAKE_CURRENT_LIST_DIR}/BuildL1KvelSubset.cpp
                    ${orv_builder_install})
add_library(orv_builders STATIC
  $<TARGET_OBJECTS:obj_BuildL1PimSubset>
  $<TARGET_OBJECTS:obj_BuildL1KvelSubset>
)
set_target_properties(orv_builders PROPERTIES LINKER_LANGUAGE CXX)
target_link_libraries(orv_builders PUBLIC orv)
