# Pure helpers of other subsystems that the ingest layer calls: the IMDb/TMDB ids of playlist
# entries and catalogue rows. (Track languages are in zelv_models: the search rules need them.)
list(APPEND ZELV_INGEST_SOURCES
  ${PROJECT_SOURCE_DIR}/src/services/metadata/external_ids.cpp)
