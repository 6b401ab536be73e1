# Daily subset file store (Pim and Kvel builds), its path rule and file
# helpers: library orv_store, on top of liborv.a's time functions.
add_library(orv_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/putPimSubsetGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/putKvelSubsetGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/determineDataFilePathAndCreateDirsAsNeeded.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directoryExists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openOrCreateFileToReadWrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readFromFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writeToFile.cpp
)
target_link_libraries(orv_store PUBLIC orv)
# store.h, the store's own declarations, which are not installed.
target_include_directories(orv_store PUBLIC ${CMAKE_CURRENT_LIST_DIR})
