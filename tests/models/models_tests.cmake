set(ZELV_MODELS_TEST_SOURCES
  models/media_kind_test.cpp
)
zelv_add_test_suite(zelv_models_tests
  SOURCES ${ZELV_MODELS_TEST_SOURCES}
  LIBS zelv_models)
