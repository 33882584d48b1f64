# Pure helpers of other subsystems that the ingest layer calls: track language tags of
# catalogue titles, and the IMDb/TMDB ids of playlist entries and catalogue rows.
list(APPEND ZELV_INGEST_SOURCES
  ${PROJECT_SOURCE_DIR}/src/services/playback/track_language.cpp
  ${PROJECT_SOURCE_DIR}/src/services/metadata/external_ids.cpp)
