# The search normalisation and scoring that the catalogue database stores (sort titles) and
# every search path ranks with, and the title rules it reads: channel base titles and the
# language tags of catalogue titles.
list(APPEND ZELV_MODELS_SOURCES
  ${PROJECT_SOURCE_DIR}/src/services/iptv/iptv_search_query.cpp
  ${PROJECT_SOURCE_DIR}/src/services/iptv/channel_quality.cpp
  ${PROJECT_SOURCE_DIR}/src/services/playback/track_language.cpp)
