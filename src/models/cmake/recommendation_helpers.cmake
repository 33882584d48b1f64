# Home content-type order: the home-shelf snapshot stores and reads it.
list(APPEND ZELV_MODELS_SOURCES ${PROJECT_SOURCE_DIR}/src/services/recommendations/home_type_affinity.cpp)
