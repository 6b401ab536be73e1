# Pim and Kvel subset builders: each is delivered alone as a linkable object
# (lib/orv/<Name>.o), and both objects make the library orv_builders.
orv_linkable_object(BuildL1PimSubset SOURCE ${CMAKE_CURRENT_LIST_DIR}/BuildL1PimSubset.cpp)
orv_linkable_object(BuildL1KvelSubset SOURCE ${CMAKE_CURRENT_LIST_DIR}/BuildL1KvelSubset.cpp)
add_library(orv_builders STATIC
  $<TARGET_OBJECTS:obj_BuildL1PimSubset>
  $<TARGET_OBJECTS:obj_BuildL1KvelSubset>
)
set_target_properties(orv_builders PROPERTIES LINKER_LANGUAGE CXX)
target_link_libraries(orv_builders PUBLIC orv)
