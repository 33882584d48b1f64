# The update channel helpers, called by the log header and the updater.
list(APPEND ZELV_MODELS_SOURCES ${PROJECT_SOURCE_DIR}/src/services/update/update_channel.cpp)
# Configure with -DZELV_UPDATE_CHANNEL=dev for a dev-channel build; "stable" otherwise.
if(DEFINED ZELV_UPDATE_CHANNEL)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/services/update/update_channel.cpp
    PROPERTIES COMPILE_DEFINITIONS "ZELV_UPDATE_CHANNEL=\"${ZELV_UPDATE_CHANNEL}\"")
endif()
