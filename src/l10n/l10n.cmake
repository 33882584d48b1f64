# The message catalogue and its lookup.
zelv_add_layer(zelv_l10n
  SOURCES l10n/app_localizations.cpp
  LIBS zelv_base)
