# The data-model records (every .cpp of models/), and the pure helpers of other subsystems
# that they call: those files stay in their own subsystem's folder and are listed by name in
# the fragments of models/cmake/.
file(GLOB ZELV_MODELS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
file(GLOB _zelv_model_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cmake/*.cmake)
foreach(_f ${_zelv_model_fragments})
  include(${_f})
endforeach()
zelv_add_layer(zelv_models
  SOURCES ${ZELV_MODELS_SOURCES}
  LIBS zelv_l10n
  PCH <QString> <QStringList> <QList> <QMap> <QHash> <optional> <vector> <memory> base/json.h)
