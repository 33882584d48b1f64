# HTTP stack: libcurl (multi interface on the Qt loop).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
list(APPEND ZELV_FOUNDATION_LIBS PkgConfig::CURL)

