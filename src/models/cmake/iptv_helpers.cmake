# Pure IPTV helpers that the media item record and source records call.
list(APPEND ZELV_MODELS_SOURCES
  ${PROJECT_SOURCE_DIR}/src/services/iptv/xtream_url.cpp
  ${PROJECT_SOURCE_DIR}/src/services/iptv/stalker_mac.cpp)
