# The message catalogue and its lookup. The typed catalogue class (l10n/app_localizations.h)
# and one text table per language are generated at build time from the data files of
# l10n/data; the build fails on a language file whose keys or arguments differ from English.
# The data files themselves are written by l10n/tools/import_messages.py, run by hand.
set(_l10n_dir ${CMAKE_CURRENT_LIST_DIR})
set(_l10n_gen ${CMAKE_CURRENT_BINARY_DIR}/l10n_generated)
file(GLOB _l10n_data CONFIGURE_DEPENDS ${_l10n_dir}/data/app_*.json)
set(_l10n_outputs
  ${_l10n_gen}/l10n/app_localizations.h
  ${_l10n_gen}/app_localizations_tables.h
  ${_l10n_gen}/app_localizations_keys.cpp)
foreach(_f ${_l10n_data})
  get_filename_component(_name ${_f} NAME_WE)
  string(REGEX REPLACE "^app_" "" _code ${_name})
  list(APPEND _l10n_outputs ${_l10n_gen}/app_localizations_${_code}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${_l10n_outputs}
  COMMAND /usr/bin/python3 ${_l10n_dir}/tools/generate_catalogue.py
          --data ${_l10n_dir}/data --out ${_l10n_gen}
  DEPENDS ${_l10n_dir}/tools/generate_catalogue.py ${_l10n_data}
  COMMENT "Generating the message catalogue"
  VERBATIM)

zelv_add_layer(zelv_l10n
  SOURCES
    ${_l10n_outputs}
    l10n/app_localizations_runtime.cpp
    l10n/app_localizations_delegate.cpp
    l10n/app_locale.cpp
    l10n/l10n_arg.cpp
    l10n/localization_scope.cpp
    l10n/ui_copy_l10n.cpp
    l10n/for_you_shelf_l10n.cpp
  LIBS zelv_base)
target_include_directories(zelv_l10n PUBLIC ${_l10n_gen})
set_target_properties(zelv_l10n PROPERTIES AUTOMOC ON)
