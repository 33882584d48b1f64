# Pure playback helpers that the media item record calls.
list(APPEND ZELV_MODELS_SOURCES ${PROJECT_SOURCE_DIR}/src/services/playback/media_tags.cpp)
