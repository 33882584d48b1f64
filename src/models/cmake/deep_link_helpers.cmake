# The link predicates, called by the link handling of the application state and the launch capture.
list(APPEND ZELV_MODELS_SOURCES ${PROJECT_SOURCE_DIR}/src/services/deep_links/deep_link_predicates.cpp)
