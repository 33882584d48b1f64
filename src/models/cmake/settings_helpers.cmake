# Pure helpers of other subsystems that the settings records use.
list(APPEND ZELV_MODELS_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/layout_mode.cpp
  ${PROJECT_SOURCE_DIR}/src/services/metadata/metadata_provider_id.cpp
  ${PROJECT_SOURCE_DIR}/src/services/sync/auto_sync_delay.cpp)
