# zelv_foundation: host and paths, log and redactor, watchdog, background queue and gate,
# workers and yields, HTTP stack, artwork cache. Every .cpp of its folders, except the pure
# helpers that zelv_models already compiles.
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(Threads REQUIRED)
set(_zelv_foundation_dirs compat config platform services/diagnostics services/background
    services/network services/images services/input services/fonts services/ui)
set(ZELV_FOUNDATION_SOURCES "")
foreach(_d ${_zelv_foundation_dirs})
  file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${_d}/*.cpp)
  list(APPEND ZELV_FOUNDATION_SOURCES ${_s})
endforeach()
list(REMOVE_ITEM ZELV_FOUNDATION_SOURCES ${ZELV_MODELS_SOURCES})
file(GLOB _zelv_foundation_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/foundation/*.cmake)
set(ZELV_FOUNDATION_LIBS "")
foreach(_f ${_zelv_foundation_fragments})
  include(${_f})
endforeach()
zelv_add_layer(zelv_foundation
  SOURCES ${ZELV_FOUNDATION_SOURCES}
  LIBS zelv_models QCoro6::Core Threads::Threads ${ZELV_FOUNDATION_LIBS}
  PCH <QString> <QList> <QObject> <optional> <vector> <memory> <QCoro/QCoroTask>)
