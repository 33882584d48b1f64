file(GLOB ZELV_MODELS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/*/*_test.cpp)
zelv_add_test_suite(zelv_models_tests
  SOURCES ${ZELV_MODELS_TEST_SOURCES}
  LIBS zelv_models)
