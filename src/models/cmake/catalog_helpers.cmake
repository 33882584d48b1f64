# Catalogue play headers: read and combined by the stored forms of episodes and play variants.
list(APPEND ZELV_MODELS_SOURCES ${PROJECT_SOURCE_DIR}/src/services/catalog/catalog_playback_headers.cpp)
