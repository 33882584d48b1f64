# The data-model records, and the pure helpers of other subsystems that they call
# (those files stay in their own subsystem's folder).
set(ZELV_MODELS_SOURCES
  models/media_kind.cpp
)
zelv_add_layer(zelv_models
  SOURCES ${ZELV_MODELS_SOURCES}
  LIBS zelv_base)
