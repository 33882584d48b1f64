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
  if(ZELV_FUZZ)
    message(FATAL_ERROR "ZELV_FUZZ brings its own sanitizers; leave ZELV_SANITIZE empty")
  endif()
  if(ZELV_SANITIZE STREQUAL "address,undefined")
    # UBSan's first finding ends the run like ASan's, so none scrolls past in a passing test.
    set(_zelv_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  elseif(ZELV_SANITIZE STREQUAL "thread")
    set(_zelv_sanitize_flags -fsanitize=thread)
    # Qt's child processes started the way the runtime handles (src/base/thread_sanitizer_process_start.cpp).
    target_link_options(zelv_common_cfg INTERFACE "LINKER:--undefined=zelv_thread_sanitizer_process_start")
  else()
    message(FATAL_ERROR "ZELV_SANITIZE is \"address,undefined\" or \"thread\", not \"${ZELV_SANITIZE}\"")
  endif()
  # Every target of the tree, generated QML plugins and helper programs too, so that no
  # uninstrumented object of ours shares memory with instrumented ones.
  # -O1 and line tables only: a whole tree rebuilt with the sanitizers' checks in half the time,
  # with every frame of a report still named by its file and line.
  add_compile_options(${_zelv_sanitize_flags} -fno-omit-frame-pointer -fno-optimize-sibling-calls
                      -O1 -gline-tables-only)
  add_link_options(${_zelv_sanitize_flags})
  add_compile_definitions(ZELV_SANITIZED)
else()
  # Every program takes the process heap's settings (src/base/process_heap.cpp), though it names
  # nothing of that file. Sanitized builds keep their runtime's own allocator untouched.
  target_link_options(zelv_common_cfg INTERFACE "LINKER:--undefined=zelv_process_heap_tuned")
endif()

# zelv_add_layer(name [EXTRA_SOURCES ...] LIBS ...): the layer of the calling folder, one static
# library of every .cpp under it. A file's folder is its layer: nothing is listed by name.
function(zelv_add_layer name)
  cmake_parse_arguments(L "" "" "EXTRA_SOURCES;LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources} ${L_EXTRA_SOURCES})
  target_link_libraries(${name} PUBLIC zelv_common_cfg ${L_LIBS})
endfunction()
