# zelv_storage: preference and secret stores, library store, profile folders, the databases.
# Every .cpp of services/storage/ (and its subfolders); fragments in storage/*.cmake add
# libraries and the pure helpers of other subsystems it calls.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
file(GLOB_RECURSE ZELV_STORAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/services/storage/*.cpp)
list(REMOVE_ITEM ZELV_STORAGE_SOURCES ${ZELV_MODELS_SOURCES})
set(ZELV_STORAGE_LIBS "")
file(GLOB _zelv_storage_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/storage/*.cmake)
foreach(_f ${_zelv_storage_fragments})
  include(${_f})
endforeach()
if(NOT ZELV_STORAGE_SOURCES)
  add_library(zelv_storage INTERFACE)
  target_link_libraries(zelv_storage INTERFACE zelv_foundation PkgConfig::SQLITE3)
  return()
endif()
zelv_add_layer(zelv_storage
  SOURCES ${ZELV_STORAGE_SOURCES}
  LIBS zelv_foundation PkgConfig::SQLITE3 ${ZELV_STORAGE_LIBS}
  PCH <QString> <QList> <optional> <vector> <memory> <QCoro/QCoroTask>)
