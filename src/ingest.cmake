# zelv_ingest: IPTV clients, M3U/XMLTV/Xtream/Stalker ingest, indexes, the sync worker.
# Every .cpp of services/iptv/ and sync_worker/, except the pure helpers that zelv_models
# compiles; fragments in ingest/*.cmake add the pure helpers of other subsystems it calls.
set(ZELV_INGEST_SOURCES "")
foreach(_d services/iptv sync_worker)
  file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${_d}/*.cpp)
  list(APPEND ZELV_INGEST_SOURCES ${_s})
endforeach()
list(REMOVE_ITEM ZELV_INGEST_SOURCES ${ZELV_MODELS_SOURCES})
set(ZELV_INGEST_LIBS "")
file(GLOB _zelv_ingest_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ingest/*.cmake)
foreach(_f ${_zelv_ingest_fragments})
  include(${_f})
endforeach()
if(NOT ZELV_INGEST_SOURCES)
  # Nothing in this layer yet: an interface target keeps the link graph the same.
  add_library(zelv_ingest INTERFACE)
  target_link_libraries(zelv_ingest INTERFACE zelv_storage)
  return()
endif()
zelv_add_layer(zelv_ingest
  SOURCES ${ZELV_INGEST_SOURCES}
  LIBS zelv_storage ${ZELV_INGEST_LIBS}
  PCH <QString> <QList> <QHash> <optional> <vector> <memory>)
