# pimslice and kvelslice: one driver source built for each instrument.
if(TARGET orv_builders AND TARGET orv_store)
  foreach(program pimslice kvelslice)
    add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${program} PRIVATE orv_builders orv_store orv HDF4::HDF4)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/level0) # level0_stream.hpp
  endforeach()
  target_compile_definitions(kvelslice PRIVATE ORV_SLICE_KVEL)
  install(TARGETS pimslice kvelslice RUNTIME DESTINATION bin)
endif()
