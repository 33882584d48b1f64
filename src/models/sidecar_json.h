#pragma once

// Shared by the sidecar track readers and their labels; not part of the public API.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace zelv::sidecar {

// The first key holding a non-null value, as trimmed text (an empty text stops the search);
// a non-text value under a key that is read throws JsonFormatError.
std::optional<QString> readText(const JsonObject& obj, std::initializer_list<std::string_view> keys);
// True when one of the keys holds exactly true.
bool readFlag(const JsonObject& obj, std::initializer_list<std::string_view> keys);
// Label, upper-cased language and extra markers, without repeats, joined by " · ".
QString joinLabel(const std::optional<QString>& label, const std::optional<QString>& language,
                  const QStringList& markers, const QString& fallback);

} // namespace zelv::sidecar
