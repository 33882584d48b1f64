# Settings every Zelv target shares.
add_library(zelv_common_cfg INTERFACE)
target_compile_features(zelv_common_cfg INTERFACE cxx_std_20)
target_compile_options(zelv_common_cfg INTERFACE -Wall -Wextra -pedantic)
target_compile_definitions(zelv_common_cfg INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  ZELV_VERSION="${PROJECT_VERSION}")
target_include_directories(zelv_common_cfg INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(ZELV_DEBUG_ASSERTIONS)
  target_compile_definitions(zelv_common_cfg INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(ZELV_FUZZ)
  # Every library is instrumented for the fuzzer's coverage; the fuzz targets link its runtime.
  target_compile_options(zelv_common_cfg INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zelv_common_cfg INTERFACE -fsanitize=address,undefined)
endif()
if(ZELV_SANITIZE)
  target_compile_options(zelv_common_cfg INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(zelv_common_cfg INTERFACE -fsanitize=address,undefined)
endif()

# Every program takes the process heap's settings (src/base/process_heap.cpp), though it names
# nothing of that file.
target_link_options(zelv_common_cfg INTERFACE "LINKER:--undefined=zelv_process_heap_tuned")

# zelv_add_layer(name [EXTRA_SOURCES ...] LIBS ...): the layer of the calling folder, one static
# library of every .cpp under it. A file's folder is its layer: nothing is listed by name.
function(zelv_add_layer name)
  cmake_parse_arguments(L "" "" "EXTRA_SOURCES;LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources} ${L_EXTRA_SOURCES})
  target_link_libraries(${name} PUBLIC zelv_common_cfg ${L_LIBS})
endfunction()
