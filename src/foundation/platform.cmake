# Host and display: the display check reads the GUI application's windows; the host kind is
# fixed when the program is built.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
list(APPEND ZELV_FOUNDATION_LIBS Qt6::Gui)
set(ZELV_HOST "android" CACHE STRING "Host kind the build is made for: android, tizen or webos")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../config/zelv_host.cpp
  PROPERTIES COMPILE_DEFINITIONS "ZELV_HOST=\"${ZELV_HOST}\"")
