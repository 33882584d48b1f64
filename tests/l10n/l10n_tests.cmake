file(GLOB ZELV_L10N_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
zelv_add_test_suite(zelv_l10n_tests
  SOURCES ${ZELV_L10N_TEST_SOURCES}
  LIBS zelv_l10n)
# The data test reads the language files themselves.
target_compile_definitions(zelv_l10n_tests PRIVATE
  ZELV_L10N_DATA_DIR="${PROJECT_SOURCE_DIR}/src/l10n/data")
